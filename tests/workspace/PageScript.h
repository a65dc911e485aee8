#pragma once
// Running a script in a page from a test and waiting for its answer.
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <memory>

namespace pemmo::test {

// Runs `script` in `page` and waits for its answer with `wait(answered)` (a wait helper taking a
// condition); an invalid QVariant when the page has not answered by then. The answer lands in
// state the callback shares: a page that answers after the wait gave up (it navigated meanwhile,
// or the machine is slow) writes there, never into the frame of a caller that has returned.
template <typename Wait>
QVariant evalInPage(QWebEnginePage* page, const QString& script, Wait&& wait) {
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    wait([answer] { return answer->done; });
    return answer->value;
}

} // namespace pemmo::test
