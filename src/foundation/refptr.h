#ifndef VORLUNE_FOUNDATION_REFPTR_H
#define VORLUNE_FOUNDATION_REFPTR_H

// Shared-ownership pointer with a separately allocated plain count.
// Not thread-safe: every copy lives on the main thread.
template <typename T>
class refptr
{
public:
    refptr() : m_ptr(nullptr), m_ref_count(nullptr) {}

    // Takes ownership of p with a fresh count, also when p is null.
    refptr(T* p) : m_ptr(p), m_ref_count(new int(1)) {}

    refptr(const refptr& other) : m_ptr(nullptr), m_ref_count(nullptr)
    {
        cloneFrom(other);
    }

    ~refptr() { destroy(); }

    refptr& operator=(const refptr& other)
    {
        if (other.m_ref_count != m_ref_count || m_ref_count == nullptr)
        {
            // Take the other share first so that releasing ours can never free
            // an object the other one still points at.
            T* ptr = other.m_ptr;
            int* count = other.m_ref_count;
            if (count != nullptr)
                ++*count;
            destroy();
            m_ptr = ptr;
            m_ref_count = count;
        }
        return *this;
    }

    refptr& operator=(T* p)
    {
        destroy();
        m_ptr = p;
        m_ref_count = new int(1);
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    bool isNull() const { return m_ptr == nullptr; }

    // The shared count, for diagnostics and tests; null for a default refptr.
    const int* refCount() const { return m_ref_count; }

private:
// GCC 12 cannot follow a shared count across two holders and reports the
// second release as a use after free; the count is never read once freed.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    void destroy()
    {
        if (m_ref_count == nullptr)
            return;
        // Detach first: the members never point at freed memory.
        T* ptr = m_ptr;
        int* count = m_ref_count;
        m_ptr = nullptr;
        m_ref_count = nullptr;
        if (--*count <= 0)
        {
            delete ptr;
            delete count;
        }
    }

    void cloneFrom(const refptr& other)
    {
        m_ptr = other.m_ptr;
        m_ref_count = other.m_ref_count;
        if (m_ref_count != nullptr)
            ++*m_ref_count;
    }

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

    T* m_ptr;
    int* m_ref_count;
};

#endif
