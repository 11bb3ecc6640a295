/*
 * Tests the turning indicator and the decision that stops it. The spinner part follows
 * isAnimating() through showing, hiding and a change of the reduced-motion flag, and compares
 * grabbed images to see whether the picture really moves. The other part checks the pure decision
 * with a table, then the reading of the environment and of a scripted gsettings program.
 */
#include "app/ui/Spinner.h"

#include "app/ui/ReduceMotion.h"
#include "tests/app/ui/KitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

TEST(Spinner, TurnsOnlyWhileVisible)
{
    QWidget window;
    auto *spinner = new Spinner(ControlSize::small, &window);
    // Set explicitly so that the result does not depend on the settings of the desktop that runs
    // the test.
    spinner->setReduceMotion(false);
    EXPECT_FALSE(spinner->isAnimating()) << "not shown yet";
    window.show();
    EXPECT_TRUE(spinner->isAnimating());

    const QImage first = spinner->grab().toImage();
    QTest::qWait(200);
    EXPECT_NE(spinner->grab().toImage(), first) << "the spokes moved";

    spinner->hide();
    EXPECT_FALSE(spinner->isAnimating());
    spinner->show();
    EXPECT_TRUE(spinner->isAnimating());
    // Hiding the window leaves the spinner's own shown state alone, so showing the window again is
    // enough to restart it.
    window.hide();
    EXPECT_FALSE(spinner->isAnimating()) << "a hidden window stops it too";
    window.show();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->sizeHint(), QSize(16, 16));
}

TEST(Spinner, StandsStillWithReducedMotion)
{
    QWidget window;
    auto *spinner = new Spinner(ControlSize::regular, &window);
    spinner->setReduceMotion(true);
    window.show();
    EXPECT_FALSE(spinner->isAnimating());
    const QImage first = spinner->grab().toImage();
    QTest::qWait(200);
    EXPECT_EQ(spinner->grab().toImage(), first);
    // The flag acts on a spinner that is already visible, with no new show needed.
    spinner->setReduceMotion(false);
    EXPECT_TRUE(spinner->isAnimating());
}

TEST(ReduceMotion, TheVariableForcesItElseGnomeDecides)
{
    // An absent value means unset or unreadable. "1" wins over the desktop, but "0" does not force
    // motion on: with animations "false" the result is still to reduce. Empty strings count like
    // absent ones.
    const struct {
        std::optional<QString> variable;
        std::optional<QString> animations;
        bool reduce;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QStringLiteral("true"), false},
        {std::nullopt, QStringLiteral("false"), true},
        {QStringLiteral("1"), std::nullopt, true},
        {QStringLiteral("1"), QStringLiteral("true"), true},
        {QStringLiteral("0"), QStringLiteral("false"), true},
        {QStringLiteral("0"), QStringLiteral("true"), false},
        {QString(), std::nullopt, false},
        {std::nullopt, QString(), false},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.variable.value_or(QStringLiteral("(unset)")).toStdString() + " / "
            + c.animations.value_or(QStringLiteral("(unreadable)")).toStdString());
        EXPECT_EQ(ReduceMotion::decide(c.variable, c.animations), c.reduce);
    }
}

TEST(ReduceMotion, ReadsGnomesSettingThroughGsettings)
{
    TempDir dir;
    makeDirs(dir / "bin");
    const std::string program = dir / "bin/gsettings";
    // With this folder as the whole PATH, a gsettings installed on the machine cannot be found.
    // The scripts still run, since they name /bin/sh by its full path.
    ScopedEnv path("PATH", dir / "bin");
    ScopedEnv variable("QUARNEL_REDUCE_MOTION", std::nullopt);
    EXPECT_FALSE(ReduceMotion::read()) << "no gsettings: motion on";

    auto answer = [&](const std::string &body) {
        writeFile(program, "#!/bin/sh\n" + body);
        chmod(program.c_str(), 0755);
    };
    // Prints "false" for exactly this query. Other arguments would give no output and a failing
    // exit, so the expectation also proves what was asked.
    answer("[ \"$1 $2 $3\" = 'get org.gnome.desktop.interface enable-animations' ] && echo false\n");
    EXPECT_TRUE(ReduceMotion::read());
    answer("echo true\n");
    EXPECT_FALSE(ReduceMotion::read());
    answer("echo 'No such schema' >&2; exit 1\n");
    EXPECT_FALSE(ReduceMotion::read()) << "an unreadable setting leaves motion on";

    // The script still fails at this point, which alone would leave motion on, so the result comes
    // from the variable.
    ScopedEnv forced("QUARNEL_REDUCE_MOTION", std::string("1"));
    EXPECT_TRUE(ReduceMotion::read());
}
