#pragma once

#include "platform/PdvException.h"

#include <memory>
#include <utility>
#include <vector>

// A list that owns its items: insertion order, zero-based indexes, and every item freed exactly once
// (when it is replaced, when the list is cleared and when the list itself goes away). Reading or
// writing an index outside 0 .. Count() - 1 raises EListError instead of touching memory.
template <class T>
class TPdvObjectList
{
public:
    TPdvObjectList() = default;
    TPdvObjectList(const TPdvObjectList &) = delete;
    TPdvObjectList &operator=(const TPdvObjectList &) = delete;
    virtual ~TPdvObjectList() = default;

    int Count() const noexcept { return static_cast<int>(m_items.size()); }

    // Creates an item with its own constructor, appends it and returns it (still owned by the list).
    T *New()
    {
        m_items.push_back(std::make_unique<T>());
        return m_items.back().get();
    }

    // The same as New(): a new item appended and returned.
    T *Add() { return New(); }

    // Takes ownership of an existing item and appends it; gives its index.
    int Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return Count() - 1;
    }

    T *Items(int index) const { return m_items[CheckIndex(index)].get(); }
    T *GetItem(int index) const { return Items(index); }

    // Puts the item at the index; the item that was there is freed.
    void SetItem(int index, std::unique_ptr<T> item) { m_items[CheckIndex(index)] = std::move(item); }

    void Clear() noexcept { m_items.clear(); }

    // Range-for over the items as references.
    class const_iterator
    {
    public:
        using Inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(Inner it) : m_it(it) {}
        T &operator*() const { return **m_it; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }

    private:
        Inner m_it;
    };
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

private:
    std::size_t CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return static_cast<std::size_t>(index);
    }

    std::vector<std::unique_ptr<T>> m_items;
};
