#pragma once

#include "ink/CopyWithSheet.h"

#include <QObject>

#include <atomic>

namespace tolva {

/// The desktop clipboard through the toolkit. Its calls may come from any thread: each write hops to the main
/// thread and waits there, since the toolkit's clipboard lives on it.
class QtSheetClipboard final : public QObject, public SheetClipboard {
    Q_OBJECT
public:
    QtSheetClipboard();
    void setText(const QString& text) override;
    void setTextAndPng(const QString& text, const QByteArray& png) override;
    [[nodiscard]] uint64_t changeCount() override { return m_changes.load(); }

private:
    std::atomic<uint64_t> m_changes{0};
};

} // namespace tolva
