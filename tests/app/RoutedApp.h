#pragma once
// A signed-in application on the development service whose routing hooks are recorded instead of
// opening windows, browsers or engines: every place a route reached is one line in `went`, in
// order ("page /deals/42#notes {tab=b}", "meeting E review", "browser <url>", "dialer <n>", ...).
#include <QStringList>

#include "SignedInApp.h"

namespace pemmo::test {

class RoutedApp : public SignedInApp {
public:
    RoutedApp();

    // The lines recorded since the last call, and forgets them.
    QStringList takeWent();

    QStringList went;
};

} // namespace pemmo::test
