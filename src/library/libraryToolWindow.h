#pragma once
#include <QColor>
#include <QDialog>
#include <QHash>
#include <QLabel>

// What the library's two tool windows, "Sync Library with another" and "Merge Libraries",
// share: a fixed tool window in the library's green with its font, and label buttons. A label
// button looks pressed while the left mouse button is held on it; releasing any button over it
// gives back the flat look, and only a release of the left button runs its action. Press and
// release also give the label its own back colour again.
class libraryToolWindow : public QDialog {
public:
    // Fills a control's background (and the text area of an edit box or a list) with a colour.
    static void setBackground(QWidget* w, const QColor& c);

protected:
    libraryToolWindow(const QString& name, const QString& caption, int widthTwips, int heightTwips);
    // A centred label with a single border used as a button (place and size in twips).
    QLabel* addLabelButton(const QString& name, const QString& caption, const QColor& back, int left, int top,
                           int width, int height);
    // The action of a label button: the left mouse button was released over it.
    virtual void labelButtonClicked(QLabel* button) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<const QObject*, QColor> m_buttonColours;
};
