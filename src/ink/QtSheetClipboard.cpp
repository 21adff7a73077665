#include "ink/QtSheetClipboard.h"

#include "base/SerialQueue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tolva {
namespace {

void onMain(QObject* context, const std::function<void()>& body)
{
    if (isMainThread())
        return body();
    QMetaObject::invokeMethod(context, body, Qt::BlockingQueuedConnection);
}

} // namespace

QtSheetClipboard::QtSheetClipboard()
{
    // Our own writes are counted where they are made; a change that leaves us without the clipboard is another's.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (!QGuiApplication::clipboard()->ownsClipboard())
            ++m_changes;
    });
}

void QtSheetClipboard::setText(const QString& text)
{
    onMain(this, [&] {
        QGuiApplication::clipboard()->setText(text);
        ++m_changes;
    });
}

void QtSheetClipboard::setTextAndPng(const QString& text, const QByteArray& png)
{
    onMain(this, [&] {
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        ++m_changes;
    });
}

} // namespace tolva
