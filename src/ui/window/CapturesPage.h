#pragma once

#include "library/CaptureIndex.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QListView;
class QStackedLayout;

namespace tolva {

class EmptyState;

/// The captures of the library as rows drawn by one view (no widget per capture), filtered by the search field.
class CaptureListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { folderRole = Qt::UserRole + 1, textRole, detailRole };

    void setCaptures(QList<CaptureIndex::Capture> captures);
    /// Keeps the captures whose text holds every word of `search`, ignoring case and accents.
    void setSearch(const QString& search);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const QList<CaptureIndex::Capture>& shown() const { return m_shown; }
    [[nodiscard]] bool hasAny() const { return !m_all.isEmpty(); }

private:
    void filter();

    QList<CaptureIndex::Capture> m_all;
    QList<CaptureIndex::Capture> m_shown;
    QStringList m_words;
};

class CapturesPage : public QWidget {
    Q_OBJECT
public:
    explicit CapturesPage(std::unique_ptr<CaptureIndex> index, QWidget* parent = nullptr);
    ~CapturesPage() override;

    std::function<void(const Path& folder)> onOpenCapture;

    [[nodiscard]] CaptureIndex& index() const { return *m_index; }
    [[nodiscard]] const CaptureListModel& model() const { return m_model; }
    [[nodiscard]] QLineEdit* searchField() const { return m_search; }
    [[nodiscard]] QListView* list() const { return m_list; }
    /// The empty state's lines, which name the current keys.
    [[nodiscard]] static QString emptyText();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshed();

    std::unique_ptr<CaptureIndex> m_index;
    CaptureListModel m_model;
    QLineEdit* m_search;
    QListView* m_list;
    EmptyState* m_empty;
    QStackedLayout* m_body;
};

} // namespace tolva
