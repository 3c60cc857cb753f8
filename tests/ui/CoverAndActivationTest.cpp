// The transparent cover takes the clicks meant for what lies beneath; a
// connection to the activation server brings the program to the front.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

#include "ui/TervanAdmin.h"
#include "ui/TransparentCover.h"

namespace mirvex::ui {
namespace {

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(TransparentCover, SwallowsTheMouseInputOfTheControlsBeneath) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton("list", &window);
    button->setGeometry(10, 10, 180, 80);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(clicks, 1);  // without the cover the click arrives

    auto* cover = new TTransparentCover(&window);
    cover->setGeometry(0, 0, 200, 100);
    cover->show();
    cover->raise();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(cover->autoFillBackground());
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TranslucentBackground));

    delete cover;
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(clicks, 2);
}

TEST(TervanAdmin, AConnectionActivatesAndOneCopyHoldsTheName) {
    const QString name = QStringLiteral("mirvex-test-activation-%1").arg(::getpid());
    int activations = 0;
    {
        TTervanAdmin admin(name);
        ASSERT_TRUE(admin.Listening());
        admin.OnActivate = [&] { ++activations; };
        QLocalSocket socket;
        socket.connectToServer(name);
        EXPECT_TRUE(WaitFor([&] { return activations == 1; }));
        // A second copy does without while the first lives, and its start
        // does not bring the first to the front.
        TTervanAdmin second(name);
        EXPECT_FALSE(second.Listening());
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(activations, 1);
    }
    // After the first copy the name is free again.
    TTervanAdmin again(name);
    EXPECT_TRUE(again.Listening());
    EXPECT_TRUE(TTervanAdmin::ActivationServerName().startsWith("{189223AE-707E-4808-B086-EA0E67B27954}-"));
}

}  // namespace
}  // namespace mirvex::ui
