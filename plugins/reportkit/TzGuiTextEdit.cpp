/*
 * Provides a rich text area whose context menu reports the chosen entry as a number through a
 * signal, and which reads local pictures itself. The inserting is left to whoever receives the
 * signal.
 */
#include "TzGuiTextEdit.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTextDocument>

TzGuiTextEdit::TzGuiTextEdit(QWidget* parent, const char* name)
    : QTextEdit(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setAcceptRichText(true);
}

void TzGuiTextEdit::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    QMenu menu(this);
    const char* const entries[] = {QT_TR_NOOP("Insert current image"), QT_TR_NOOP("Insert .jpg image..."),
                                   QT_TR_NOOP("Insert current date"), QT_TR_NOOP("Insert current image file name")};
    // The position in the array is the number emitted, so reordering the entries changes what
    // receivers are told to insert.
    for (int id = 0; id < 4; ++id)
        menu.addAction(tr(entries[id]))->setData(id);
    menu.setActiveAction(menu.actions().constFirst());
    if (QAction* chosen = menu.exec(e->globalPos()))
        Q_EMIT signalInsertFeature(chosen->data().toInt());
}

QVariant TzGuiTextEdit::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource) {
        const QUrl file = name.isRelative() ? document()->baseUrl().resolved(name) : name;
        if (file.isLocalFile()) {
            QImage picture(file.toLocalFile());
            if (!picture.isNull())
                return picture;
        }
    }
    // Other resource types, remote addresses and unreadable pictures fall back to the standard
    // lookup.
    return QTextEdit::loadResource(type, name);
}
