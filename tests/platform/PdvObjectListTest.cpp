/*
 * Checks that TPdvObjectList owns its items. Items are appended at indexes from 0 and reached by
 * index or range-for, and they are freed when replaced, cleared or when the list is destroyed.
 * Tracked counts live instances. The fixture zeroes the count before each test and requires zero
 * after it, so a leak or a double free fails the test.
 */
#include "platform/PdvObjectList.h"

#include <gtest/gtest.h>

namespace {

// Counts live objects, so that every free (and every missing free) shows.
struct Tracked
{
    static inline int live = 0;
    int value = 0;
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    ~Tracked() { --live; }
};

class PdvObjectListTest : public ::testing::Test
{
protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

TEST_F(PdvObjectListTest, AppendsInOrderWithZeroBasedIndexes)
{
    TPdvObjectList<Tracked> list;
    EXPECT_EQ(list.Count(), 0);
    Tracked *first = list.New();
    Tracked *second = list.Add();
    // Add with an object returns its index, here 2 after New and Add.
    EXPECT_EQ(list.Add(std::make_unique<Tracked>(7)), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0), first);
    EXPECT_EQ(list.GetItem(1), second);
    EXPECT_EQ(list.Items(2)->value, 7);
    EXPECT_NE(first, second);
    int seen = 0;
    // Iteration yields references to the held objects in index order.
    for (const Tracked &item : list)
        EXPECT_EQ(&item, list.Items(seen++));
    EXPECT_EQ(seen, 3);
}

TEST_F(PdvObjectListTest, ReplacingClearingAndDestroyingFreeTheItems)
{
    {
        TPdvObjectList<Tracked> list;
        list.New();
        list.New();
        EXPECT_EQ(Tracked::live, 2);
        list.SetItem(0, std::make_unique<Tracked>(5));
        EXPECT_EQ(Tracked::live, 2) << "the replaced item is freed";
        EXPECT_EQ(list.Items(0)->value, 5);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(Tracked::live, 0);
        list.New();
        list.New();
    }
    EXPECT_EQ(Tracked::live, 0) << "the list's destruction frees what it holds";
}

TEST_F(PdvObjectListTest, BadIndexRaisesTheRangeError)
{
    TPdvObjectList<Tracked> list;
    list.New();
    // Negative indexes and indexes at or past Count() are all refused, and the message carries the
    // index.
    for (int index : {-1, 1, 2, 1000}) {
        try {
            list.Items(index);
            ADD_FAILURE() << "no error for index " << index;
        } catch (const EListError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }
    EXPECT_THROW(list.SetItem(1, std::make_unique<Tracked>(1)), EListError);
    EXPECT_EQ(list.Count(), 1);
    // The unique_ptr handed to the failing SetItem is destroyed, so only the first item stays
    // alive.
    EXPECT_EQ(Tracked::live, 1) << "an item refused by SetItem is not kept";
}

} // namespace
