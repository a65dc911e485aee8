#pragma once
// What receives the posts of a hosted page: the body as the page posted it, the view it came
// through and that view's address when it arrived. The receiver decides what counts
// (acceptBridgeMessage) and acts; the bridge itself checks nothing.
#include <QUrl>

#include "foundation/JSONValue.h"

class QWidget;

namespace pemmo {

class WebBridgeHandler {
public:
    virtual ~WebBridgeHandler() = default;
    virtual void didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) = 0;
};

} // namespace pemmo
