#ifndef TZGUITEXTEDIT_H
#define TZGUITEXTEDIT_H

#include <QTextEdit>

// The report editor's text area: rich text, and a context menu of insert features in place of the
// standard one.
class TzGuiTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TzGuiTextEdit(QWidget* parent = nullptr, const char* name = nullptr);

Q_SIGNALS:
    void signalInsertFeature(int aFeature);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Pictures named relative to the report are read from the report's folder (the document's
    // base URL); QTextEdit itself finds no file by a relative name.
    QVariant loadResource(int type, const QUrl& name) override;
};

#endif
