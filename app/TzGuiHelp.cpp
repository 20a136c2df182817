/*
 * Shows a small window with a link to the user manual, or a note with the expected path when the
 * file is missing. The constructor works out the path with manualPath() and checks once whether
 * the file exists; a click hands the link to the desktop.
 */
#include "TzGuiHelp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

#include "NvAppSettings.h"

TzGuiHelp::TzGuiHelp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint), theTlManual(nullptr)
{
    setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setAttribute(Qt::WA_DeleteOnClose);

    const QStringList arguments = QCoreApplication::arguments();
    theManualPath = manualPath(arguments.value(0), NvAppSettings::theLangExt);

    auto* layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("TzGuiHelpDataLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    theTlManual = new QLabel(this);
    theTlManual->setAlignment(Qt::AlignCenter);
    theTlManual->setWordWrap(true);
    if (QFileInfo::exists(theManualPath)) {
        // Both markers are filled by a single arg() call, so a percent sign followed by digits in
        // the path is not taken for a marker.
        theTlManual->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(QUrl::fromLocalFile(QFileInfo(theManualPath).absoluteFilePath()).toString(),
                                      tr("Open the user manual").toHtmlEscaped()));
        connect(theTlManual, &QLabel::linkActivated, this,
                [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    } else {
        theTlManual->setText(tr("The user manual %1 is not installed.").arg(theManualPath));
    }
    layout->addWidget(theTlManual, 0, 0);

    setWindowTitle(QStringLiteral("Vantorel") + tr(" help"));
}

// For "/opt/app/prog", the codes "en_us" and "EN" both lead to the "en" file in "/opt/app/doc",
// while "de" leads to the "de" file.
QString TzGuiHelp::manualPath(const QString& programPath, const QString& language)
{
    QString code = language;
    if (code.left(2).toLower() == QLatin1String("en"))
        code = QStringLiteral("en");
    return QFileInfo(programPath).path() + QStringLiteral("/doc/") + QStringLiteral("Vantorel") +
           QStringLiteral("_manual_") + code + QStringLiteral(".pdf");
}

void TzGuiHelp::closeEvent(QCloseEvent* event)
{
    // Qt deletes the accepted dialog later, from the event loop, so receivers of the signal still
    // find a live object.
    event->accept();
    Q_EMIT signalHelpClosed();
}
