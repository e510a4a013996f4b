/*
 * Runs short scripts of list operations on a few nodes and compares the names read off the links
 * with an expected string. The lists have no object of their own: a test holds the head pointer,
 * with or without a tail pointer, and the operations update those in place. The results are read
 * back through order(), which walks forward and then backward, so a broken link in either
 * direction shows. Separate tables cover lists with a head alone and lists that also keep a tail.
 */
#include "krx/core/ilist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// IList<Node> is used without naming any members, so it depends on the links being called next and
// prev.
struct Node {
    char name;
    Node* next = nullptr;
    Node* prev = nullptr;
};

// A record whose links have other names.
struct Event {
    char name;
    Event* previous = nullptr;
    Event* next = nullptr;
};
using Events = IList<Event, &Event::next, &Event::previous>;

// The names front to back, checked against the walk back to front from
// `tail` (the last node when no tail is kept).
template <class T, T* T::*Prev>
std::string order(const T* head, const T* tail = nullptr) {
    // The forward walk uses the member next by name, so T must have one; the back link alone is a
    // parameter.
    std::string forward;
    const T* last = nullptr;
    for (const T* n = head; n; n = n->next) {
        forward += n->name;
        last = n;
    }
    std::string backward;
    // A given tail that is not the last node also fails here: for a, b, c with the tail at b, the
    // strings are "abc" and "ab".
    for (const T* n = tail ? tail : last; n; n = n->*Prev)
        backward.insert(backward.begin(), n->name);
    EXPECT_EQ(forward, backward) << "the prev links disagree";
    if (head) {
        EXPECT_EQ(head->*Prev, nullptr);
    }
    return forward;
}

std::string nodes(const Node* head, const Node* tail = nullptr) {
    return order<Node, &Node::prev>(head, tail);
}

TEST(IListTest, HeadOnlyListsAsATable) {
    // Each step on nodes a-e: '<' pushes to the front, '>' to the back,
    // '-' unlinks.
    struct Case {
        std::string steps;  // pairs: operation, node
        std::string order;
    };
    const Case cases[] = {
        {"<a<b<c", "cba"},  {">a>b>c", "abc"},  {"<a>b<c>d", "cabd"},
        {"<a<b<c-b", "ca"}, {"<a<b<c-c", "ba"}, {"<a<b<c-a", "cb"},
        {"<a-a", ""},       {"<a-a<a", "a"},    {"<a<b-b>b", "ab"},
    };
    for (const Case& c : cases) {
        // Fresh nodes with null links for each case. The pool never grows, so pointers into it
        // stay valid.
        std::vector<Node> pool(5);
        for (size_t i = 0; i < pool.size(); ++i) pool[i].name = static_cast<char>('a' + i);
        Node* head = nullptr;
        // Two characters make a step: "<a<b<c-b" builds c, b, a from the front, then takes out b
        // and leaves "ca".
        for (size_t i = 0; i + 1 < c.steps.size(); i += 2) {
            Node* n = &pool[static_cast<size_t>(c.steps[i + 1] - 'a')];
            if (c.steps[i] == '<') IList<Node>::pushFront(head, n);
            if (c.steps[i] == '>') IList<Node>::pushBack(head, n);
            if (c.steps[i] == '-') {
                IList<Node>::unlink(head, n);
                // Both links must be null after unlinking, so that the node can be pushed again,
                // as in "<a-a<a".
                EXPECT_EQ(n->next, nullptr) << c.steps;
                EXPECT_EQ(n->prev, nullptr) << c.steps;
            }
        }
        EXPECT_EQ(nodes(head), c.order) << c.steps;
    }
}

TEST(IListTest, UnlinkingANodeInNoListLeavesTheListAlone) {
    Node a{'a'}, b{'b'}, stray{'s'};
    Node* head = nullptr;
    IList<Node>::pushBack(head, &a);
    IList<Node>::pushBack(head, &b);
    // The stray node has null links, just like the only node of a list, so its links alone cannot
    // show that it is not in this one.
    IList<Node>::unlink(head, &stray);
    EXPECT_EQ(nodes(head), "ab");

    Node c{'c'}, d{'d'};
    Node* first = nullptr;
    Node* last = nullptr;
    IList<Node>::pushBack(first, last, &c);
    IList<Node>::pushBack(first, last, &d);
    IList<Node>::unlink(first, last, &stray);
    EXPECT_EQ(nodes(first, last), "cd");
    EXPECT_EQ(last, &d);
}

TEST(IListTest, HeadAndTailListsAsATable) {
    // '<' front, '>' back, '-' unlink; 'A' inserts after the node named
    // next ('_' for none), 'B' before it ('_' for none); the node then
    // follows.
    struct Case {
        std::string steps;
        std::string order;
    };
    // ">a>c" followed by "Aab" puts b after a and gives "abc". With no neighbour, inserting after
    // puts the node at the front ("A_c" on a, b gives "cab") and inserting before puts it at the
    // back.
    const Case cases[] = {
        {"<a<b", "ba"},
        {">a>b>c", "abc"},
        {">a>c"
         "Aab",
         "abc"},
        {">a>c"
         "Acb",
         "acb"},
        {">a>b"
         "A_c",
         "cab"},
        {">a>c"
         "Bcb",
         "abc"},
        {">a>c"
         "Bad",
         "dac"},
        {">a>b"
         "B_c",
         "abc"},
        {"B_a"
         "B_b",
         "ab"},
        {"A_a"
         "A_b",
         "ba"},
        {">a>b>c-a", "bc"},
        {">a>b>c-b", "ac"},
        {">a>b>c-c", "ab"},
        {">a-a", ""},
        {">a-a>b", "b"},
    };
    for (const Case& c : cases) {
        std::vector<Node> pool(5);
        for (size_t i = 0; i < pool.size(); ++i) pool[i].name = static_cast<char>('a' + i);
        auto at = [&](char name) { return name == '_' ? nullptr : &pool[size_t(name - 'a')]; };
        Node* head = nullptr;
        Node* tail = nullptr;
        // Steps are two or three characters long, so the loop body moves the index itself.
        for (size_t i = 0; i < c.steps.size();) {
            const char op = c.steps[i];
            if (op == 'A' || op == 'B') {
                Node* where = at(c.steps[i + 1]);
                Node* n = at(c.steps[i + 2]);
                if (op == 'A')
                    IList<Node>::insertAfter(head, tail, where, n);
                else
                    IList<Node>::insertBefore(head, tail, where, n);
                i += 3;
                continue;
            }
            Node* n = at(c.steps[i + 1]);
            if (op == '<') IList<Node>::pushFront(head, tail, n);
            if (op == '>') IList<Node>::pushBack(head, tail, n);
            if (op == '-') {
                IList<Node>::unlink(head, tail, n);
                EXPECT_EQ(n->next, nullptr) << c.steps;
                EXPECT_EQ(n->prev, nullptr) << c.steps;
            }
            i += 2;
        }
        EXPECT_EQ(nodes(head, tail), c.order) << c.steps;
        // Needed because order() falls back on the last node when the tail is null, which would
        // hide a tail that was not set.
        EXPECT_EQ(tail == nullptr, head == nullptr) << c.steps;
        if (tail) {
            EXPECT_EQ(tail->next, nullptr) << c.steps;
        }
    }
}

TEST(IListTest, ListsNameTheirLinks) {
    Event a{'a'}, b{'b'}, c{'c'};
    Event* head = nullptr;
    Event* tail = nullptr;
    Events::pushBack(head, tail, &a);
    Events::pushBack(head, tail, &c);
    Events::insertAfter(head, tail, &a, &b);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((order<Event, &Event::previous>(head, tail)), "abc");
    Events::unlink(head, tail, &a);
    EXPECT_EQ((order<Event, &Event::previous>(head, tail)), "bc");
    EXPECT_EQ(a.previous, nullptr);
}

}  // namespace
