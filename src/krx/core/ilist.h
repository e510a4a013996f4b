// Intrusive doubly linked lists: records that carry their own two links,
// kept in a list whose head (and, for some lists, tail) pointer its owner
// keeps wherever it likes. The one way records are linked, inserted and
// taken out, so the order of every list (which the game's determinism
// rests on) follows the same rules everywhere.
//
// The links are the record's members `next` and `prev` unless the list
// names others: IList<Event, &Event::next, &Event::previous>.
#pragma once

template <class T, T* T::*Next = &T::next, T* T::*Prev = &T::prev>
struct IList {
    // ---- lists reached through a head pointer only ----

    // The node becomes the first.
    static void pushFront(T*& head, T* node) {
        node->*Prev = nullptr;
        node->*Next = head;
        if (head) head->*Prev = node;
        head = node;
    }

    // The node becomes the last (the list is walked to find its end).
    static void pushBack(T*& head, T* node) {
        node->*Next = nullptr;
        if (!head) {
            node->*Prev = nullptr;
            head = node;
            return;
        }
        T* last = head;
        while (last->*Next) last = last->*Next;
        last->*Next = node;
        node->*Prev = last;
    }

    // Takes the node out and clears its links. A node in no list (no
    // previous node and not the head) leaves the head as it is.
    static void unlink(T*& head, T* node) {
        if (node->*Prev)
            (node->*Prev)->*Next = node->*Next;
        else if (head == node)
            head = node->*Next;
        if (node->*Next) (node->*Next)->*Prev = node->*Prev;
        node->*Next = nullptr;
        node->*Prev = nullptr;
    }

    // ---- lists with a head and a tail pointer ----

    // The node goes after `after`, or first when `after` is null.
    static void insertAfter(T*& head, T*& tail, T* after, T* node) {
        node->*Prev = after;
        node->*Next = after ? after->*Next : head;
        if (node->*Next)
            (node->*Next)->*Prev = node;
        else
            tail = node;
        if (after)
            after->*Next = node;
        else
            head = node;
    }

    // The node goes before `before`, or last when `before` is null.
    static void insertBefore(T*& head, T*& tail, T* before, T* node) {
        insertAfter(head, tail, before ? before->*Prev : tail, node);
    }

    static void pushFront(T*& head, T*& tail, T* node) { insertAfter(head, tail, nullptr, node); }
    static void pushBack(T*& head, T*& tail, T* node) { insertAfter(head, tail, tail, node); }

    // Takes the node out and clears its links; a node in no list leaves
    // the head and the tail as they are.
    static void unlink(T*& head, T*& tail, T* node) {
        if (node->*Prev)
            (node->*Prev)->*Next = node->*Next;
        else if (head == node)
            head = node->*Next;
        if (node->*Next)
            (node->*Next)->*Prev = node->*Prev;
        else if (tail == node)
            tail = node->*Prev;
        node->*Next = nullptr;
        node->*Prev = nullptr;
    }
};
