// Temporary wrappers of the class library: what FromHandle answers for a handle that no object
// owns. They belong to the thread, never own their handle, and go when its message loop idles.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

namespace classlib_detail {

typedef void (*TempObjectsCleaner)();

inline std::vector<TempObjectsCleaner>& TempObjectsCleaners() {
  thread_local std::vector<TempObjectsCleaner> cleaners;
  return cleaners;
}

// A wrapper lets go of its handle before it is deleted: the handle is someone else's.
template <class T>
struct TempObjectDeleter {
  void operator()(T* p) const {
    p->Detach();
    delete p;
  }
};

template <class T>
std::unordered_map<const void*, std::unique_ptr<T, TempObjectDeleter<T>>>& TempObjects() {
  thread_local std::unordered_map<const void*, std::unique_ptr<T, TempObjectDeleter<T>>> objects;
  thread_local bool registered = false;
  if (!registered) {
    registered = true;
    TempObjectsCleaners().push_back([] { TempObjects<T>().clear(); });
  }
  return objects;
}

// How a temporary wrapper takes its handle: Attach, unless the type's header declares a
// SetTempHandle of its own (windows and menus, whose Attach would register the object).
template <class T, class H>
void SetTempHandle(T& object, H h) {
  object.Attach(h);
}

}  // namespace classlib_detail

// The temporary T wrapping h (one per handle and type); NULL for a NULL handle.
template <class T, class H>
T* AfxGetTempObject(H h) {
  if (h == NULL)
    return NULL;
  auto& objects = classlib_detail::TempObjects<T>();
  auto& slot = objects[h];
  if (!slot) {
    slot.reset(new T);
    using classlib_detail::SetTempHandle;
    SetTempHandle(*slot, h);
  }
  return slot.get();
}

// Frees the temporary wrapper p of h when it is one, once its handle has been given back: the
// system may hand out the same handle again, and its next wrapper must hold it.
template <class T, class H>
void AfxForgetTempObject(H h, T* p) {
  auto& objects = classlib_detail::TempObjects<T>();
  auto found = objects.find(h);
  if (found != objects.end() && found->second.get() == p)
    objects.erase(found);
}

// Frees every temporary wrapper of this thread (the message loops call it when idle).
inline void AfxDeleteTempObjects() {
  for (classlib_detail::TempObjectsCleaner clean : classlib_detail::TempObjectsCleaners())
    clean();
}
