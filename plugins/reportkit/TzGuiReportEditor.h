#ifndef TZGUIREPORTEDITOR_H
#define TZGUIREPORTEDITOR_H

#include <QDialog>

#include "ui_TzGuiReportEditorData.h"

class NvAppError;
class NvPhotoEditor;
class QButtonGroup;
class QPrinter;

// The built-in report editor. `load` turns a template into a report: it exports the document's
// picture beside the report, fills the placeholders, and shows the text or writes it for an
// external editor. GUI thread only.
class TzGuiReportEditor : public QDialog, public Ui_TzGuiReportEditorData
{
    Q_OBJECT

public:
    TzGuiReportEditor(NvPhotoEditor* document, QWidget* parent, const char* name, bool modal,
                      Qt::WindowFlags flags = {});
    ~TzGuiReportEditor() override;

    static const QString kTemplateExt;
    static const QString kReportExt;

    Q_INVOKABLE bool load(const QString& anInput, const QString& anOutput, bool aToFile);
    Q_INVOKABLE void insertPicture(bool aCurrent);
    Q_INVOKABLE void fileSaveAs();
    // Prints the text on `printer`, paged by the view rectangle; the number of pages.
    Q_INVOKABLE int print(QPrinter& printer);

    // The picture stored beside the report file `reportFile`.
    static QString pictureName(const QString& reportFile);

    QString theFileName;
    NvPhotoEditor* thePhotoEditor;
    bool theTemplateMode = false;
    bool theModified = false;
    NvAppError* theLoadError;

public Q_SLOTS:
    void fileSave();
    void filePrint();
    void editUndo();
    void editRedo();
    void editCut();
    void editCopy();
    void editPaste();
    void textBold();
    void textUnderline();
    void textItalic();
    void textFamily(const QString& f);
    void textSize(const QString& s);
    void textColor();
    void textAlign(int id);
    void fontChanged(const QFont& f);
    void colorChanged(const QColor& c);
    void slotModificationChanged(bool m);
    void slotInsertFeature(int id);
    void slotInsertCurrentPicture();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void setupFileActions();
    void setupEditActions();
    void setupTextActions();
    void reportLoadError(int code, const QString& message);
    // Shows `html` with the report's folder as the base of relative references.
    void showText(const QString& html);
    QString currentMediaPath() const;
    void setSwatch(const QColor& color);

    QButtonGroup* theBgParagraph;
};

#endif
