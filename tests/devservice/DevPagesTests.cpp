// The pages the workspace window's tests load: status pages, redirects and attachments, on the
// web port as a real client sees them.
#include <gtest/gtest.h>

#include "HttpTestClient.h"
#include "devservice/DevServiceTestHarness.h"
#include "support/TestSupport.h"

using namespace pemmo::dev;
using namespace pemmo::dev::test;

namespace {

QByteArray filePattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(DevServicePages, StatusAndRedirect) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const Fetched unavailable = fetch(nam, "GET", dev.webUrl("/dev/status/503"));
    EXPECT_EQ(unavailable.status, 503);
    EXPECT_TRUE(unavailable.body.contains("503 Service Unavailable"));
    EXPECT_EQ(fetch(nam, "GET", dev.webUrl("/dev/status/99")).status, 400);

    QUrl redirect = dev.webUrl("/dev/redirect");
    redirect.setQuery("to=http%3A%2F%2F127.0.0.1%3A9%2Fx%3Fa%3D1");
    const Fetched moved = fetch(nam, "GET", redirect);
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("Location"), QByteArray("http://127.0.0.1:9/x?a=1"));
    redirect.setQuery("to=javascript%3Aalert(1)");
    EXPECT_EQ(fetch(nam, "GET", redirect).status, 400);
}

TEST(DevServicePages, FilesAreAttachmentsWithOrWithoutALength) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    const Fetched sized = fetch(nam, "GET", dev.webUrl("/dev/files/report.pdf?size=5000&rate=20000"));
    EXPECT_EQ(sized.status, 200);
    EXPECT_EQ(sized.header("Content-Disposition"), QByteArray("attachment; filename=\"report.pdf\""));
    EXPECT_EQ(sized.header("Content-Length"), QByteArray("5000"));
    EXPECT_EQ(sized.body, filePattern(5000));

    const Fetched unknown = fetch(nam, "GET", dev.webUrl("/dev/files/x.bin?size=3000&unknown=1"));
    EXPECT_EQ(unknown.status, 200);
    EXPECT_TRUE(unknown.header("Content-Length").isEmpty());
    EXPECT_EQ(unknown.body, filePattern(3000));

    // The dropped-connection fault fails one download part way; the next one is whole. The fault
    // names its file: after the download above, which ended with its connection, the client now
    // and then sends that request once more by itself, and a fault on every file would strike
    // that repeat instead.
    dev->injectFault("GET", "/dev/files/a.bin", Fault::dropAfterBytes(1000));
    EXPECT_NE(fetch(nam, "GET", dev.webUrl("/dev/files/a.bin?size=4000")).error, QNetworkReply::NoError);
    EXPECT_EQ(fetch(nam, "GET", dev.webUrl("/dev/files/a.bin?size=4000")).body, filePattern(4000));
}

} // namespace
