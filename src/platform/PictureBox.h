#pragma once
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

// A picture box used as a button or a drawing surface: a picture (its Picture), drawings
// and printed text over it that cls() clears, a raised look while pressed, and the mouse
// events with positions in twips relative to the box. Its action runs on the release.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The picture: setting it also clears what was drawn over the old one.
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    // Clears the drawings; the picture stays.
    void cls();
    // Draws a picture scaled into a rectangle (twips, relative to the box).
    void paintPicture(const QPixmap& source, int x, int y, int width, int height);
    // Prints text with its top left corner at (x, y) twips, in the box's font or the one given.
    void printText(int x, int y, const QString& text);
    void printText(int x, int y, const QString& text, const QFont& font);
    // The width of a text in this box's font, in twips.
    int textWidth(const QString& text) const;

    // What is on screen: the picture with the drawings over it.
    const QPixmap& image() const { return m_image; }
    // Rectangles (twips) drawn by paintPicture since the last cls or setPicture.
    const QList<QRect>& drawnRects() const { return m_drawn; }
    // Texts printed since the last cls or setPicture, and where each one stands (pixels, relative
    // to the box: from its print position, its advance wide and its font's height tall).
    const QStringList& printedTexts() const { return m_printed; }
    const QList<QRect>& printedAreas() const { return m_printedAreas; }

    // The pressed (raised) look while a button is held.
    void setRaised(bool raised);
    bool raised() const { return m_raised; }

Q_SIGNALS:
    // button: 1 left, 2 right, 4 middle; shift: 1 SHIFT, 2 CTRL, 4 ALT; x and y in twips.
    void mouseDown(int button, int shift, int x, int y);
    void mouseUp(int button, int shift, int x, int y);
    void mouseMove(int button, int shift, int x, int y);
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void rebuildImage();

    QPixmap m_picture;
    QPixmap m_image;
    QList<QRect> m_drawn;
    QStringList m_printed;
    QList<QRect> m_printedAreas;
    bool m_raised = false;
    bool m_pressedInside = false;
};

namespace ui {
// The old button and shift codes of a mouse event.
int mouseButtonCode(Qt::MouseButtons b);
int shiftCode(Qt::KeyboardModifiers m);
}
