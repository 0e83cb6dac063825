/*
 * Checks that ClientSocket reports a local address only between a successful open to a loopback
 * server and close, and an empty one before and after.
 */
#include "platform/sockstream.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace duve;

TEST(ClientSocket, KnowsItsOwnAddressOnlyWhileOpen)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ClientSocket socket;
    EXPECT_TRUE(socket.localAddress().isEmpty());
    QString error;
    ASSERT_TRUE(socket.open(QStringLiteral("127.0.0.1"), server.serverPort(), 2000, &error)) << error.toStdString();
    EXPECT_EQ(socket.localAddress(), "127.0.0.1");
    socket.close();
    EXPECT_TRUE(socket.localAddress().isEmpty());
}
