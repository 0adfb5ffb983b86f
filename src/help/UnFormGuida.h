#pragma once
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class TFormGuida;
}

// The guide window: a fixed Italian user guide, shown by "?" and hidden by its own "Uscita".
class TFormGuida : public QWidget {
    Q_OBJECT
public:
    explicit TFormGuida(const QString& siteOrigin, QWidget* parent = nullptr);
    ~TFormGuida() override;

    Ui::TFormGuida* ui() const { return m_ui.get(); }
    void BitBtn1Click(QObject* Sender);

private:
    std::unique_ptr<Ui::TFormGuida> m_ui;
};
