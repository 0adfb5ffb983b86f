#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The local-file open dialog: a filter, an initial folder, the chosen file.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* parent = nullptr);

    QString Filter;      // "Description|pattern;pattern"
    QString InitialDir;  // takes effect the next time the dialog opens
    QString FileName;    // the chosen file after a successful Execute

    // Shows the dialog; false when the user cancels.
    bool Execute();

    // Tests answer the dialog here instead of a person: given the folder it opens in, return
    // the chosen file or an empty text to cancel.
    std::function<QString(const QString& initialDir)> chooser;

private:
    QWidget* m_parentWidget;
};
