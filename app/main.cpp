// The program's entry point: single instance, Qt set-up, options, translations, palette, splash
// screen, error log, the main window and an orderly teardown.

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QSplashScreen>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvErrorLog.h"
#include "NvImage.h"
#include "NvProgramOptions.h"
#include "NvSingleApplication.h"
#include "NvStartup.h"
#include "TzGuiMainWindow.h"

namespace {

// Serves both as the application's identity and as the message sent to a running instance.
const QString kApplicationId = QStringLiteral("Vantorel") + QLatin1Char(' ') + QStringLiteral("2,0,1");

void logWarning(const QString& message)
{
    NvAppError(NvAppError::CAT_WARNING, 0, -1, nullptr, QStringLiteral("main()"), QStringLiteral("main"), message);
}

QStringList commandWords(int argc, char** argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    return words;
}

} // namespace

int main(int argc, char** argv)
{
    // Created before anything else that may log. The early return for a second instance destroys
    // it itself.
    createLogMutex();
    ignoreDesktopLook();
    // Kept on the heap so that main() decides when it goes: after the window has been shut down.
    auto* application = new NvSingleApplication(kApplicationId, argc, argv);
    // applicationDirPath() needs the application object, so this cannot move above it.
    prependQtPluginPath(QCoreApplication::applicationDirPath());
    setProgramFont();

    // True means another instance took the message. The test comes before the settings, log and
    // palette set-up, so a second start leaves those alone.
    if (application->sendMessage(kApplicationId, 5000)) {
        QMessageBox::warning(nullptr, QObject::tr("Warning"),
                             QObject::tr("Another instance of the program is already running."), QMessageBox::Yes,
                             QMessageBox::Yes);
        destroyLogMutex();
        delete application;
        return 0;
    }

    const QString translationFolder = QFileInfo(QString::fromLocal8Bit(argv[0])).path();
    getAppSettings();
    const QString settingsFolder = NvAppSettings::theAppSettingsPath;
    // Set before the options are read, so errors raised from here on reach logError().
    NvAppError::theLogCB = logError;
    NvAppError::theLogLimit = 1;

    QPalette palette = QApplication::palette();
    // QApplication took Qt's own options (-style, -platform, ...) out of argv.
    NvProgramOptions options =
        NvProgramOptions::read(commandWords(argc, argv), palette, settingsFolder + QStringLiteral("/palettes"));
    if (options.paletteRead)
        QApplication::setPalette(palette);
    NvAppSettings::theDebugMessages = options.debugMessages;
    if (options.memPool)
        NvImage::setUseMemPool(true, options.memPoolLimit);
    // An option wins over the system. Without one, the locale name, such as "de_DE", is turned
    // into a language.
    if (options.language.isEmpty())
        options.language = NvProgramOptions::languageOfLocale(QLocale::system().name());
    NvAppSettings::theLangExt = options.language;
    installTranslations(translationFolder, options.language);

    QSplashScreen* splash = nullptr;
    if (options.splash) {
        splash = new QSplashScreen(QPixmap(QStringLiteral(":/Splash.png")));
        splash->showMessage(QStringLiteral("\n      Start..."), Qt::AlignLeft, Qt::black);
        splash->show();
    }

    // The problems found while reading the options were only collected. They are logged after this
    // line, so they appear under the new session.
    logError(QObject::tr("Sesion started"));
    for (const QString& problem : std::as_const(options.problems))
        logWarning(problem);
    // Both sides are made absolute first, so a relative path to the same folder does not count as
    // a difference.
    if (QFileInfo(settingsFolder).absoluteFilePath() !=
        QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath())
        logWarning(QStringLiteral("The program folder %1 is not writable; settings are kept in %2")
                       .arg(QCoreApplication::applicationDirPath(), settingsFolder));

    auto* window = new TzGuiMainWindow(splash, nullptr, nullptr, Qt::Window);
    window->show();
    // Set again once the window exists, whether or not a palette was read. Without one, this is
    // the application's palette from before the options were read.
    QApplication::setPalette(palette);

    const int result = QApplication::exec();

    // The window is shut down while the application object still exists, because widgets must not
    // outlive it.
    shutDownProgram(window);
    delete application;
    return result;
}
