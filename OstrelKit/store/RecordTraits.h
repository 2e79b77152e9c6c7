#pragma once

#include "OstrelKit/store/Statement.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

// Maps one field of a record onto the column of the same name.
template<class Record, class Field>
struct Column {
    std::string_view name;
    Field Record::*member;
};
template<class Record, class Field>
Column(std::string_view, Field Record::*) -> Column<Record, Field>;

// How a record type maps onto its table. A specialisation, next to the record, provides:
//
//   template<> struct RecordTraits<TrackedApp> {
//       static constexpr std::string_view table = "trackedApp";
//       static constexpr auto columns = std::tuple{
//           Column{"id", &TrackedApp::id}, Column{"appStoreID", &TrackedApp::appStoreID}, …};
//       // optional; {"id"} when left out
//       static constexpr std::array<std::string_view, 2> primaryKey{"appID", "storefront"};
//   };
//
// Every field is listed, in the record's order; the name is the column's. Tables and columns named
// here are the only identifiers the generic helpers (Record.h, Query.h) put into SQL text.
template<class Record>
struct RecordTraits;

template<class T>
concept DatabaseRecord = requires {
    { RecordTraits<T>::table } -> std::convertible_to<std::string_view>;
    RecordTraits<T>::columns;
};

namespace detail {

template<class T>
inline constexpr bool isTuple = false;
template<class... Ts>
inline constexpr bool isTuple<std::tuple<Ts...>> = true;

template<class T>
concept HasPrimaryKey = requires { RecordTraits<T>::primaryKey; };

// True when the record has an auto-assigned 64-bit `id` (set after insert).
template<class T>
concept HasAutoIncrementedID = requires(T record) {
    requires std::is_same_v<decltype(record.id), std::optional<std::int64_t>>;
};

template<class F>
constexpr void forEachColumn(const auto& columns, F&& fn)
{
    std::apply([&](const auto&... column) { (fn(column), ...); }, columns);
}

template<DatabaseRecord T>
constexpr std::size_t columnCount()
{
    return std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<T>::columns)>>;
}

template<DatabaseRecord T>
constexpr auto columnNames()
{
    std::array<std::string_view, columnCount<T>()> names{};
    std::size_t i = 0;
    forEachColumn(RecordTraits<T>::columns, [&](const auto& column) { names[i++] = column.name; });
    return names;
}

template<DatabaseRecord T>
constexpr auto primaryKeyColumns()
{
    if constexpr (HasPrimaryKey<T>)
        return RecordTraits<T>::primaryKey;
    else
        return std::array<std::string_view, 1>{"id"};
}

template<DatabaseRecord T>
constexpr bool isPrimaryKeyColumn(std::string_view name)
{
    for (std::string_view key : primaryKeyColumns<T>())
        if (key == name)
            return true;
    return false;
}

// Reads one row of a statement as T: a record (its fields by column name, ignoring extra columns;
// a missing column of a required field throws DecodingError, of an optional field gives absent), a
// std::tuple (columns by position) or a single value (the first column).
template<class T>
struct RowDecoder {
    static_assert(!isBorrowedText<T>, "a fetched value outlives its row: read std::string");
    explicit RowDecoder(const Statement&) {}
    T decode(const Statement& statement) const { return statement.column<T>(0); }
};

template<class... Ts>
struct RowDecoder<std::tuple<Ts...>> {
    static_assert((!isBorrowedText<Ts> && ...), "a fetched value outlives its row: read std::string");
    explicit RowDecoder(const Statement&) {}
    std::tuple<Ts...> decode(const Statement& statement) const
    {
        return decodeAt(statement, std::index_sequence_for<Ts...>{});
    }

private:
    template<std::size_t... I>
    static std::tuple<Ts...> decodeAt(const Statement& statement, std::index_sequence<I...>)
    {
        return std::tuple<Ts...>{statement.column<Ts>(static_cast<int>(I))...};
    }
};

[[noreturn]] void throwMissingColumn(std::string_view table, std::string_view column);

template<DatabaseRecord T>
struct RowDecoder<T> {
    explicit RowDecoder(const Statement& statement)
    {
        std::size_t i = 0;
        forEachColumn(RecordTraits<T>::columns, [&](const auto& column) {
            m_indexes[i++] = statement.columnIndex(column.name);
        });
    }

    T decode(const Statement& statement) const
    {
        T record{};
        std::size_t i = 0;
        forEachColumn(RecordTraits<T>::columns, [&](const auto& column) {
            using Field = std::remove_cvref_t<decltype(record.*(column.member))>;
            const int index = m_indexes[i++];
            if (index < 0) {
                if constexpr (!isOptional<Field>)
                    throwMissingColumn(RecordTraits<T>::table, column.name);
                return;
            }
            record.*(column.member) = statement.column<Field>(index);
        });
        return record;
    }

private:
    std::array<int, columnCount<T>()> m_indexes{};
};

} // namespace detail

} // namespace ostrel
