#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QScrollArea;

// A modal list of radio choices with OK and Cancel, built at run time. The form lives as long as the
// dialog, so it can be executed again with its items and choice kept. Its width follows its items, whatever the
// title, and it is never taller than the screen: a list longer than the screen scrolls inside the group, OK and
// Cancel below it.
class TQzRadioDlg : public QObject
{
    Q_OBJECT
public:
    explicit TQzRadioDlg(QObject *owner = nullptr);
    ~TQzRadioDlg() override;

    QString Title() const;
    void setTitle(const QString &value);
    QStringList Items() const { return m_items; }
    void setItems(const QStringList &value);
    // The chosen item; -1 for none.
    int ItemIndex() const;
    void setItemIndex(int value);
    bool ItemEnabled(int index) const;
    void setItemEnabled(int index, bool value);
    QRadioButton *RadioButton(int index) const;
    // The form, for its border icons, border style and form style.
    QDialog *Form() const { return m_form; }
    QGroupBox *RadioGroup() const { return m_group; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Shows the dialog; true when closed with OK (the choice is then in ItemIndex). Raises
    // "TQzRadioDlg: Não existem itens" without items.
    bool Execute();
    // Shows the dialog modal to Parent's window and returns at once, without waiting for the answer: AoFechar
    // is called once it is closed, with true for OK (the choice is then in ItemIndex). Raises as Execute.
    void Open(QWidget *Parent, std::function<void(bool)> AoFechar);

    // Run a dialog owned by the application and free it. The index forms give back the chosen index; the
    // value forms preselect the first item equal to the value and give back the chosen item's text. Without
    // a title the dialog is titled "Opções".
    static bool ClassExecute(const QString &title, const QStringList &items, int &index);
    static bool ClassExecute(const QStringList &items, int &index);
    static bool ClassExecute(const QString &title, const QStringList &items, QString &value);
    static bool ClassExecute(const QStringList &items, QString &value);

protected:
    // Scrolls the item that takes the focus (by the arrows, Tab or a click) into view.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Picks the first enabled item when the choice is none or disabled, lays the form out and focuses the choice.
    void Preparar();
    void Layout();

    // Given a parent by Open, the form may go with it.
    QPointer<QDialog> m_form;
    QGroupBox *m_group = nullptr;
    // Inside the group; the radios are its widget's children. Scrolls only when the items do not fit the screen.
    QScrollArea *m_lista = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QStringList m_items;
    std::vector<QRadioButton *> m_radios;
};
