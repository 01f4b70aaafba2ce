#pragma once

// Test bodies that need an X11 display of their own: the test program runs a copy of itself on a
// fresh virtual X server, where the copy runs the body on Qt's xcb platform.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>

namespace vexa::testing {

/// Runs the event loop until `condition` holds; false when it did not within the time.
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMilliseconds) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

/// Runs `body` in a copy of this program on a fresh virtual X server of `screen` ("WxHxD"), the
/// copy told apart by the environment variable `childVariable`, without the variables named in
/// `unset`; skipped without Xvfb. The copy's failures fail this test.
inline void underXvfb(const char* testName, void (*body)(), const char* childVariable, const char* screen,
                      const QStringList& unset, int deadlineMilliseconds) {
    if (qEnvironmentVariableIsSet(childVariable)) {
        body();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "needs Xvfb, which scripts/deps installs";

    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    const bool named = spinUntil(
        [&] {
            server.waitForReadyRead(100);
            number += server.readAllStandardOutput();
            return number.contains('\n');
        },
        10000);
    QProcess app;
    if (named) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        environment.remove("WAYLAND_DISPLAY");
        for (const QString& name : unset) environment.remove(name);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert(childVariable, "1");
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + testName});
        app.waitForFinished(deadlineMilliseconds);
    }
    server.terminate();
    if (!server.waitForFinished(3000)) {
        server.kill();
        server.waitForFinished(3000);
    }
    ASSERT_TRUE(named) << "Xvfb named no display";
    const std::string output = QString::fromLocal8Bit(app.readAll()).toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(app.exitCode(), 0) << output;
}

}  // namespace vexa::testing
