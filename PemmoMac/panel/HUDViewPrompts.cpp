// The quick prompts of the panel's assistant section. The label is what the chip shows; the
// message is what is asked.
#include "foundation/L10n.h"
#include "panel/HUDView.h"

namespace pemmo {

namespace {

OruStarter hudPrompt(const char* label, const char* message) {
    return OruStarter{L10n::string(QString::fromUtf8(label)), QString::fromUtf8(message)};
}

} // namespace

const QList<OruStarter>& HUDView::livePrompts() {
    static const QList<OruStarter> prompts{
        hudPrompt("Recap so far", "Give me a quick bulleted recap of what has been discussed so far in this meeting."),
        hudPrompt("Objections raised", "What concerns, objections or risks has the other side raised so far in this call?"),
        hudPrompt("Capture action items", "List the action items and commitments mentioned so far in this call, and create "
                                          "tasks for the clear ones."),
        hudPrompt("Draft follow-up", "Draft a follow-up email summarizing this meeting and the agreed next steps."),
    };
    return prompts;
}

const QList<OruStarter>& HUDView::justDiscussedPrompts() {
    static const QList<OruStarter> prompts{
        hudPrompt("Capture action items", "Capture the action items and commitments from what we just discussed, and "
                                          "create tasks for the clear ones on my behalf."),
        hudPrompt("Draft follow-up", "Draft a follow-up email summarizing what we just covered and the agreed next steps."),
        hudPrompt("Add mentioned people to CRM", "Add any new people or companies mentioned just now to the CRM."),
    };
    return prompts;
}

const QList<OruStarter>& HUDView::screenPrompts() {
    static const QList<OruStarter> prompts{
        hudPrompt("Explain this", "Walk me through what this screen shows and how it came up in the conversation."),
        hudPrompt("Pull the numbers", "Pull every figure, date and name off this screen into a clean list I can paste "
                                      "into the CRM, and flag anything that differs from the deal record."),
        hudPrompt("Draft follow-up", "Draft a follow-up email that references this screen and the point we discussed on it."),
        hudPrompt("Make a task", "Turn the open item from this screen into a task on my behalf."),
    };
    return prompts;
}

} // namespace pemmo
