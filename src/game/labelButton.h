#pragma once
// A bordered label used as a button: it looks pressed while the left button
// is held on it and reports presses and releases; the owner acts on them.
#include <QLabel>

namespace quorrick {

class labelButton : public QLabel {
    Q_OBJECT
public:
    labelButton(const QString& caption, QWidget* parent);

    void setPressedLook(bool pressed);
    bool pressedLook() const { return m_pressed; }
    void setBackColour(const QColor& colour);
    // When set, only the owner changes the look.
    bool ownerLook = false;

Q_SIGNALS:
    void pressed(Qt::MouseButton button);
    // A release over the label.
    void released(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The caption is made to fit inside the border when it is shown: where this machine's
    // font is wider than the one the game was drawn for, a smaller size is taken.
    void showEvent(QShowEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace quorrick
