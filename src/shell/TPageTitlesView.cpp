/*
 * Draws the rows of the titles list and turns its keys, double clicks and model changes into
 * callbacks and screen reader events. Each row gets its height and its look from the delegate,
 * whose two methods must agree on the heading band. Picks and closing leave through onPick and
 * onClose, which may be unset. A changed name is told at once for other rows, but for the row
 * under the cursor it waits in m_stale until currentChanged sees the cursor leave.
 */
#include "shell/TPageTitlesView.h"
#include "shell/AccessibleRoles.h"

#include "shell/PageTitlesModel.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

const QColor kHeadingBand(0xe4, 0xe4, 0xf2);

// A title under the heading it starts draws that heading above itself, and one already in the
// playlist a check mark before its text.
class TitleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One line of text (the list draws each row as wide as itself and elides what does not fit),
    // the heading's band above it: asked of every row each time rows join, so it lays out no text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        int height = option.fontMetrics.height() + 8;
        // With a font 16 pixels high, a plain row is 24 pixels and a row that starts a group is
        // 48.
        if (index.data(PageTitlesModel::StartsGroupRole).toBool())
            height += bandHeight(option);
        return QSize(1, height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        if (index.data(PageTitlesModel::StartsGroupRole).toBool()) {
            QRect band = o.rect;
            band.setHeight(bandHeight(option));
            // The bold font and navy pen must not leak into the title drawn below with the same
            // painter.
            painter->save();
            painter->fillRect(band, kHeadingBand);
            QFont bold = o.font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(kTitlesNavy);
            const QRect text = band.adjusted(4, 0, -4, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(bold).elidedText(index.data(PageTitlesModel::GroupRole).toString(),
                                                            Qt::ElideRight, text.width()));
            painter->restore();
            // QRect's bottom is its last row of pixels, hence the 1: a row from 100 with a band of
            // 24 has its band end at 123 and its title start at 124. The selection colour then
            // leaves the band alone too.
            o.rect.setTop(band.bottom() + 1);
        }
        if (index.data(PageTitlesModel::ListedRole).toBool())
            o.text = QStringLiteral("\u2713 ") + o.text;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
    }

private:
    static int bandHeight(const QStyleOptionViewItem& option) { return option.fontMetrics.height() + 8; }
};

}  // namespace

TPageTitles::View::View(QWidget* parent) : QListView(parent)
{
    // The view does not take ownership of a delegate, so the parent is what deletes it.
    setItemDelegate(new TitleDelegate(this));
}

void TPageTitles::View::nameChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!QAccessible::isActive())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (row == currentIndex().row())
            m_stale = currentIndex();
        else
            tellName(row);
    }
}

void TPageTitles::View::rowsJoined(int first, int last)
{
    // Up to 100 rows are told: 0 to 99 differ by 99 and pass, 0 to 100 do not.
    if (last - first < 100)
        AccessibleRoles::tellRowsJoined(this, first, last);
}

bool TPageTitles::View::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Accepting the override makes Qt send Space on as an ordinary key press instead of
            // firing a shortcut.
            key->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void TPageTitles::View::keyPressEvent(QKeyEvent* key)
{
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        key->accept();
        // A held Enter picks once; its repeats are swallowed. The index may be invalid when no
        // title is current, and the receiver has to handle that.
        if (!key->isAutoRepeat() && onPick)
            onPick(currentIndex());
        return;
    }
    if (plain && key->key() == Qt::Key_End && !currentIndex().isValid() && model() && model()->rowCount() > 0) {
        // With no title under the cursor yet, Qt's list would go to the first.
        key->accept();
        setCurrentIndex(model()->index(model()->rowCount() - 1, 0));
        return;
    }
    if (plain && key->key() == Qt::Key_Escape) {
        key->accept();
        if (onClose)
            onClose();
        return;
    }
    QListView::keyPressEvent(key);
}

void TPageTitles::View::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    // Empty space below the last title gives an invalid index, so a double click there picks
    // nothing.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && event->button() == Qt::LeftButton && onPick)
        onPick(at);
}

void TPageTitles::View::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);  // the screen reader hears of the new one first
    if (m_stale.isValid() && m_stale != current) {
        // The row is read before m_stale is cleared, since clearing loses it.
        const int row = m_stale.row();
        m_stale = QPersistentModelIndex();
        tellName(row);
    }
}

void TPageTitles::View::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (model() && model()->rowCount() > 0)
        return;
    // A scroll area's contents are painted on its viewport, not on the widget itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     emptyText);
}

void TPageTitles::View::tellName(int row)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    // The row serves as the child's number; without an interface for the list or the row, nothing
    // is told.
    if (QAccessibleInterface* item = list ? list->child(row) : nullptr) {
        QAccessibleEvent changed(item, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}
