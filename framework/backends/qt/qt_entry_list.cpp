/*
 * Each change to the stored texts is bracketed by Qt's begin and end notices, so an attached combo
 * box follows it; texts become UTF-16 only when read.
 */
#include "framework/backends/qt/qt_entry_list.h"

#include "framework/backends/qt/qt_backend.h"

int EntryListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : entries_.Count();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const std::string* text = index.isValid() ? entries_.At(index.row()) : nullptr;
  return text != nullptr ? QVariant(ToQt(*text)) : QVariant();
}

void EntryListModel::Insert(int row, std::string_view text) {
  // First and last are inclusive: row 3 alone is 3 to 3.
  beginInsertRows(QModelIndex(), row, row);
  entries_.InsertAt(row, text);
  endInsertRows();
}

void EntryListModel::Erase(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  entries_.Erase(row);
  endRemoveRows();
}

void EntryListModel::Clear() {
  beginResetModel();
  entries_.Clear();
  endResetModel();
}
