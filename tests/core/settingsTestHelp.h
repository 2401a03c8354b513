#pragma once
#include "platform/registry.h"
#include "platform/textfile.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QWidget>

// Every value of the settings file as "section\key" (lower case, without the application) -> value.
inline QMap<QString, QString> storeContents()
{
    QMap<QString, QString> out;
    registry::waitWritten(); // the file as the changes made so far leave it
    QFile f(registry::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QString section;
    // Read as the store reads it, in whatever code and line ends it was written back in.
    for (const QString& line : textfile::splitLines(textfile::decode(f.readAll()))) {
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).section('\\', 1).toLower();
        } else if (line.contains('=')) {
            const QString raw = line.section('=', 1);
            QString value;
            for (int i = 0; i < raw.size(); ++i) {
                // The store's escapes are "\\", "\n" and "\r"; any other backslash is itself.
                const QChar next = i + 1 < raw.size() ? raw[i + 1] : QChar();
                if (raw[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
                    const QChar c = raw[++i];
                    value += c == 'r' ? QChar('\r') : c == 'n' ? QChar('\n') : c;
                } else {
                    value += raw[i];
                }
            }
            out.insert(section + "\\" + line.section('=', 0, 0).toLower(), value);
        }
    }
    return out;
}

// A mouse press and release near the left end of a control (on a checkbox's box), as the user's click.
inline void userClick(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF p(6, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A key typed into a control.
inline void userKey(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
