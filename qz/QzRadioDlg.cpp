/*
 * TQzRadioDlg keeps one QDialog for its whole life: a group box holding a scroll area, whose inner
 * widget carries one auto-exclusive radio per item, plus OK and Cancel. setItems rebuilds the
 * radios and keeps the chosen index. Execute and Open both go through Preparar, which settles the
 * choice on an enabled item, sizes everything in Layout and focuses the choice before the form
 * shows. An event filter on every radio keeps the focused one scrolled into view. The ClassExecute
 * forms run a dialog on the stack and copy the choice back only on OK.
 */
#include "qz/QzRadioDlg.h"

#include "platform/PdvException.h"
#include "qz/QzDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <memory>

TQzRadioDlg::TQzRadioDlg(QObject *owner) : QObject(owner)
{
    // The form starts without a parent and is deleted by the destructor. Being a QPointer, it
    // reads null there if a parent given by Open already took it away.
    m_form = new QDialog;
    m_form->setObjectName(QStringLiteral("QzRadioDlgForm"));
    m_form->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_form->setFont(QFont(QStringLiteral("Arial"), 12));
    m_group = new QGroupBox(m_form);
    m_lista = new QScrollArea(m_group);
    m_lista->setObjectName(QStringLiteral("Lista"));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setFocusPolicy(Qt::NoFocus); // the keys stay with the radios, as without a scroll area
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lista->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_lista->setWidget(new QWidget);
    m_lista->widget()->setAutoFillBackground(false); // the group's own background, as without a scroll area
    m_lista->viewport()->setAutoFillBackground(false);
    m_ok = new QPushButton(m_form->style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), m_form);
    m_ok->setObjectName(QStringLiteral("OK"));
    // As the default button, OK is what Enter in the form presses.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(m_form->style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"),
                               m_form);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    connect(m_ok, &QPushButton::clicked, m_form, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, m_form, &QDialog::reject);
}

TQzRadioDlg::~TQzRadioDlg()
{
    delete m_form.data();
}

QString TQzRadioDlg::Title() const
{
    return m_form->windowTitle();
}

void TQzRadioDlg::setTitle(const QString &value)
{
    m_form->setWindowTitle(value);
}

void TQzRadioDlg::setItems(const QStringList &value)
{
    // The index is read before the old radios go and applied to the new ones, so a choice past the
    // new count leaves nothing checked.
    const int keep = ItemIndex();
    for (QRadioButton *r : m_radios)
        delete r;
    m_radios.clear();
    m_items = value;
    for (const QString &item : m_items) {
        auto *r = new QRadioButton(item, m_lista->widget());
        r->setAutoExclusive(true);
        // The filter on each radio is what scrolls it into view when it gains the focus.
        r->installEventFilter(this);
        m_radios.push_back(r);
    }
    setItemIndex(keep);
}

int TQzRadioDlg::ItemIndex() const
{
    for (size_t i = 0; i < m_radios.size(); ++i)
        if (m_radios[i]->isChecked())
            return int(i);
    return -1;
}

void TQzRadioDlg::setItemIndex(int value)
{
    // Every radio is set, so -1 or any index out of range leaves none checked.
    for (size_t i = 0; i < m_radios.size(); ++i) {
        // Unchecking a button of an exclusive group needs the exclusivity off for a moment.
        m_radios[i]->setAutoExclusive(false);
        m_radios[i]->setChecked(int(i) == value);
        m_radios[i]->setAutoExclusive(true);
    }
}

bool TQzRadioDlg::ItemEnabled(int index) const
{
    return RadioButton(index)->isEnabled();
}

void TQzRadioDlg::setItemEnabled(int index, bool value)
{
    RadioButton(index)->setEnabled(value);
}

QRadioButton *TQzRadioDlg::RadioButton(int index) const
{
    // Any index outside the radios raises EListError before the vector is touched.
    if (index < 0 || index >= int(m_radios.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_radios[size_t(index)];
}

bool TQzRadioDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *r = qobject_cast<QRadioButton *>(watched))
            m_lista->ensureWidgetVisible(r, 0, 0);
    return QObject::eventFilter(watched, event);
}

void TQzRadioDlg::Layout()
{
    const QFontMetrics fm(m_form->font());
    const int n = int(m_items.size());
    const int lineHeight = fm.height() + 15; // the height of "Tg" plus the gap
    int widest = 0;
    for (const QString &item : m_items)
        widest = qMax(widest, fm.horizontalAdvance(item));
    // Without any screen the list is never limited to a number of lines and the form is not moved.
    QScreen *screen = m_form->parentWidget() ? m_form->parentWidget()->screen() : QGuiApplication::primaryScreen();
    // The items alone set the width; a longer title is the window manager's to shorten in the title bar.
    const int groupWidth = qMax(widest + 90, 220);

    // The items fill the group, 10 pixels in from its top and sides; past the screen's height they scroll, a
    // whole number of lines shown, the scroll bar taking its room from the space the items leave at their right.
    const int listHeight = n * lineHeight;
    int viewHeight = listHeight;
    const int moldura = AlturaMoldura(m_form);
    if (screen) {
        const int fixo = 10 + 15 + 20 + 35 + 20; // above the group, the group's bottom gap, the buttons' row
        // Counts the whole lines that fit, at least one. A 1000-pixel screen height with moldura
        // 30 and lineHeight 34 leaves (1000 - 30 - 100) / 34 = 25 lines, so the view is 850 pixels
        // high.
        const int cabem = qMax(1, (screen->availableGeometry().height() - moldura - fixo) / lineHeight);
        viewHeight = qMin(listHeight, cabem * lineHeight);
    }
    const bool rola = viewHeight < listHeight;
    const int itemWidth = groupWidth - 20 - (rola ? m_lista->verticalScrollBar()->sizeHint().width() : 0);
    // The group is the view plus 15 pixels below it, and the scroll area sits 10 pixels in from
    // the group's top and sides.
    const int groupHeight = viewHeight + 15;
    m_group->setGeometry(20, 10, groupWidth, groupHeight);
    m_lista->setGeometry(10, 10, groupWidth - 20, viewHeight);
    m_lista->widget()->resize(itemWidth, listHeight);
    for (int i = 0; i < n; ++i)
        m_radios[size_t(i)]->setGeometry(0, i * lineHeight, itemWidth, lineHeight);

    const int groupBottom = 10 + groupHeight;
    // OK and Cancel are 105 wide with 10 between, right-aligned to the group and 20 below it. The
    // form adds 20 on each side of the group and 20 below the buttons, so a 220-wide group gives a
    // 260-wide form with OK at x 20 and Cancel at x 135.
    m_ok->setGeometry(20 + groupWidth - 220, groupBottom + 20, 105, 35);
    m_cancel->setGeometry(20 + groupWidth - 105, groupBottom + 20, 105, 35);
    m_form->setFixedSize(groupWidth + 40, groupBottom + 20 + 35 + 20);
    if (screen) {
        // Centred; a form as tall as the screen moves up until its frame's bottom is on it too.
        const QRect area = screen->availableGeometry();
        QPoint pos = area.center() - QPoint(m_form->width() / 2, m_form->height() / 2);
        // The y is kept between the area's top and the last position at which the form plus
        // moldura still ends inside the area; the top wins when both cannot hold.
        pos.setY(qMax(area.top(), qMin(pos.y(), area.bottom() + 1 - m_form->height() - moldura)));
        m_form->move(pos);
    }
}

void TQzRadioDlg::Preparar()
{
    // With no items this raises before anything is laid out or shown.
    if (m_items.isEmpty())
        throw Exception(QStringLiteral("TQzRadioDlg: Não existem itens"));
    const int index = ItemIndex();
    // A missing or disabled choice moves to the first enabled item. When every item is disabled,
    // first stays -1 and none is checked.
    if (index < 0 || !ItemEnabled(index)) {
        int first = -1;
        for (int i = 0; i < int(m_radios.size()) && first < 0; ++i)
            if (m_radios[size_t(i)]->isEnabled())
                first = i;
        setItemIndex(first);
    }
    // Layout runs after the choice is settled and before the focus, so ensureWidgetVisible works
    // on the final geometry.
    Layout();
    if (const int chosen = ItemIndex(); chosen >= 0) {
        m_radios[size_t(chosen)]->setFocus();
        m_lista->ensureWidgetVisible(m_radios[size_t(chosen)], 0, 0);
    }
}

bool TQzRadioDlg::Execute()
{
    Preparar();
    return m_form->exec() == QDialog::Accepted;
}

void TQzRadioDlg::Open(QWidget *Parent, std::function<void(bool)> AoFechar)
{
    // Reparenting to the window makes the form modal to it. The flags are passed again because
    // setParent with a parent alone would reset them.
    if (Parent)
        m_form->setParent(Parent->window(), m_form->windowFlags());
    Preparar();
    // Single-shot, so each Open's callback answers only its own close and not a later one.
    connect(
        m_form, &QDialog::finished, this,
        [AoFechar = std::move(AoFechar)](int resultado) {
            // An empty AoFechar is allowed; the form still closes, only the call is skipped.
            if (AoFechar)
                AoFechar(resultado == QDialog::Accepted);
        },
        Qt::SingleShotConnection);
    m_form->open();
}

bool TQzRadioDlg::ClassExecute(const QString &title, const QStringList &items, int &index)
{
    // Although given qApp as owner, the dialog is a local, so it is freed when the call returns.
    TQzRadioDlg dlg(qApp);
    dlg.setTitle(title);
    dlg.setItems(items);
    dlg.setItemIndex(index);
    if (!dlg.Execute())
        return false;
    index = dlg.ItemIndex();
    return true;
}

bool TQzRadioDlg::ClassExecute(const QStringList &items, int &index)
{
    return ClassExecute(QStringLiteral("Opções"), items, index);
}

bool TQzRadioDlg::ClassExecute(const QString &title, const QStringList &items, QString &value)
{
    TQzRadioDlg dlg(qApp);
    dlg.setTitle(title);
    dlg.setItems(items);
    // indexOf gives -1 for a value that is not in the list, so nothing is preselected and Preparar
    // picks the first enabled item.
    dlg.setItemIndex(int(items.indexOf(value)));
    if (!dlg.Execute())
        return false;
    const int chosen = dlg.ItemIndex();
    // The value becomes empty when OK leaves no item chosen, as when every item is disabled.
    value = chosen >= 0 ? items.at(chosen) : QString();
    return true;
}

bool TQzRadioDlg::ClassExecute(const QStringList &items, QString &value)
{
    return ClassExecute(QStringLiteral("Opções"), items, value);
}
