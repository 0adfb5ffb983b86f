#pragma once
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class TFormGuida;
}

// The guide window: a fixed Italian user guide, shown by "?" and hidden by its own "Uscita",
// by Escape or by its close box.
class TFormGuida : public QWidget {
    Q_OBJECT
public:
    explicit TFormGuida(const QString& siteOrigin, QWidget* parent = nullptr);
    ~TFormGuida() override;

    Ui::TFormGuida* ui() const { return m_ui.get(); }
    void BitBtn1Click(QObject* Sender);

Q_SIGNALS:
    // The guide was closed (hidden), by any means.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TFormGuida> m_ui;
};
