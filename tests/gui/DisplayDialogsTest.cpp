// The save dialogs a display opens belong to that display's window (so the
// window manager keeps them over it, not under the main window): "Save
// picture" of the vector diagram, the panorama and the spectrum, and the
// burst list's CSV export, on the console offscreen against the simulator.

#include "ConsoleFixture.h"

#include "display/ui/PanoramaWindow.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QPushButton>

namespace ardyn::test {
namespace {

class DisplayDialogsTest : public ConsoleFixture {};

TEST_F(DisplayDialogsTest, SaveDialogsBelongToTheDisplayThatOpensThem) {
    writeSettings("<Options><Language>1</Language></Options>");
    startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
    ASSERT_TRUE(waitForMainWindow());
    struct Case {
        const char* action; // the view menu's item that opens the display
        QWidget* window;
        const char* button; // the button that opens the dialog
    };
    const Case cases[] = {
        {"mVectDiag", &program->vectorWindow(), "bSavePicture"},
        {"mPanorama", &program->panoramaWindow(), "bSavePicture"},
        {"mSpectr", &program->spectrumWindow(), "bSavePicture"},
        {"mBurstList", &program->vectorWindow(), "btnBlExport"},
    };
    for (const Case& c : cases) {
        find<QAction>(main(), c.action)->trigger();
        ASSERT_TRUE(c.window->isVisible()) << c.action;
        auto* button = find<QPushButton>(*c.window, c.button);
        ASSERT_NE(button, nullptr) << c.action;
        const auto before = dialogs.parents.size();
        button->click(); // the scripted dialog is cancelled
        ASSERT_EQ(dialogs.parents.size(), before + 1) << c.action;
        EXPECT_EQ(dialogs.parents.back(), c.window) << c.action;
        c.window->close();
    }
}

} // namespace
} // namespace ardyn::test
