#pragma once
// The data side of probing: per class, its name, its parent in the class
// chain, the fields it declares (in declaration order) and the operations it
// implements (in order). Field values are read as text in the display formats
// and written from text by the conversion rules; operations are called with
// arguments given as text (or a dropped object) and answer a formatted result.
// Parameter maps (the fields a parameter window shows) are registered per
// class; a class without one gets its default list: its own fields.
//
// A class describes itself once, from inside (so private fields are reachable):
//
//   void Menagent::registerProbes(platform::ProbeRegistry& registry) {
//     if (registry.has("Menagent")) return;
//     platform::ClassProbeBuilder<Menagent> c("Menagent", "Agent");
//     c.field("menFin", &Menagent::menFin).field("menGam", &Menagent::menGam)
//      .field("x", &Menagent::x).field("y", &Menagent::y);
//     c.operation("stepmen", &Menagent::stepmen).operation("getMenFin", &Menagent::getMenFin)
//      .operation("setMenFin:", &Menagent::setMenFin) ...;
//     registry.add(c.build());
//   }
//
// State kept in another form is shown through a getter, read-only
// (`valueField("count", &ListBase::getCount)`); a collection names its count
// and its member at an offset (`members(...)`), which a window lists; a
// class whose objects stand on a grid names their cell (`cell(&C::x, &C::y)`),
// which the lists show beside them. Fields
// holding objects, owned (std::unique_ptr) or not, show the class name.
//
// Conversions never depend on the process's locale: "0.5" is one half
// whatever LC_NUMERIC says, and reals are always shown with a point.
//
// No Qt here: the probe windows are built on top of this. Single-threaded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Object.h"

namespace platform {

// The kinds of value a probe distinguishes (they select display formats).
enum class ProbeType {
  Int8, UInt8, Int16, UInt16, Int32, UInt32, Long, ULong, Float, Double,
  Text, ObjectRef, Pointer, Operation, Other, None
};

// Field display formats ("%d", "%u", "%hd", "%g" at precision 6, "<NULL>",
// class name or "nil", "0x%p", "...").
std::string formatField(char v);
std::string formatField(int8_t v);
std::string formatField(uint8_t v);
std::string formatField(int16_t v);
std::string formatField(uint16_t v);
std::string formatField(int32_t v);
std::string formatField(uint32_t v);
std::string formatField(long v);
std::string formatField(unsigned long v);
std::string formatField(float v);
std::string formatField(double v);
std::string formatField(const std::optional<std::string>& v);
std::string formatField(const Object* v);
std::string formatPointerField(const void* v);

// Conversions from entry text: leading blanks skipped, the longest valid
// numeric prefix taken ("12abc" gives 12). Return false, leaving `out`
// unchanged, when the text holds no valid value for the type (no number, or a
// number outside the type's range).
// What a conversion of `text` for a field of `type` leaves unread after the
// number it takes, trailing blanks dropped ("1e3" for an integer leaves
// "e3"; "12" leaves ""). Empty for texts without a number and for
// non-numeric types.
std::string_view unreadTail(std::string_view text, ProbeType type);

bool parseField(std::string_view text, char& out);
bool parseField(std::string_view text, int8_t& out);
bool parseField(std::string_view text, uint8_t& out);
bool parseField(std::string_view text, int16_t& out);
bool parseField(std::string_view text, uint16_t& out);
bool parseField(std::string_view text, int32_t& out);
bool parseField(std::string_view text, uint32_t& out);
bool parseField(std::string_view text, long& out);
bool parseField(std::string_view text, unsigned long& out);
bool parseField(std::string_view text, float& out);
bool parseField(std::string_view text, double& out);
bool parseField(std::string_view text, std::optional<std::string>& out);

// Operation results ("%hd", "%d", "%ld", "%f", "%c", "%o (NO)/(YES)", class name, "none").
std::string formatResult(char v);
std::string formatResult(int16_t v);
std::string formatResult(uint16_t v);
std::string formatResult(int32_t v);
std::string formatResult(uint32_t v);
std::string formatResult(long v);
std::string formatResult(unsigned long v);
std::string formatResult(long long v);
std::string formatResult(unsigned long long v);
std::string formatResult(float v);
std::string formatResult(double v);
std::string formatResult(long double v);
std::string formatResult(signed char v);
std::string formatResult(unsigned char v);
std::string formatResult(const Object* v);

// Operation arguments from entry text: the leading number, 0 when there is
// none. A real beyond the type's range converts as a decimal real does, to an
// infinity of its sign ("1e999" is +inf), and one too small for it to zero.
// False, leaving `out` unchanged, only when the text starts with an integer
// the integer type cannot hold (it would wrap).
bool parseArgument(std::string_view text, char& out);
bool parseArgument(std::string_view text, int8_t& out);
bool parseArgument(std::string_view text, uint8_t& out);
bool parseArgument(std::string_view text, int16_t& out);
bool parseArgument(std::string_view text, uint16_t& out);
bool parseArgument(std::string_view text, int32_t& out);
bool parseArgument(std::string_view text, uint32_t& out);
bool parseArgument(std::string_view text, long& out);
bool parseArgument(std::string_view text, unsigned long& out);
bool parseArgument(std::string_view text, long long& out);
bool parseArgument(std::string_view text, unsigned long long& out);
bool parseArgument(std::string_view text, float& out);
bool parseArgument(std::string_view text, double& out);
bool parseArgument(std::string_view text, long double& out);
bool parseArgument(std::string_view text, bool& out);
// The leading number of the text as a 64-bit integer (0 when there is none
// or when it does not fit) or as a double (as a real argument takes it).
int64_t argumentInteger(std::string_view text);
double argumentReal(std::string_view text);

struct FieldProbe {
  std::string name;
  ProbeType type = ProbeType::Other;
  bool editable = false;
  std::function<std::string(const Object&)> read;
  // Stores the converted text; false when the text holds no valid value (the
  // caller reports it). Null for fields that cannot be edited.
  std::function<bool(Object&, std::string_view)> write;
  // Object-valued fields only: the referenced object, and storing a dropped
  // one (false, field unchanged, when the object is not of the field's class).
  std::function<Object*(const Object&)> getObject;
  std::function<bool(Object&, Object*)> setObject;
};

struct ProbeArgument {
  std::string text;
  Object* object = nullptr;  // for object-valued arguments: the dropped object
};

struct OperationResult {
  OperationResult() = default;
  OperationResult(std::string shown, Object* result = nullptr) : text(std::move(shown)), object(result) {}

  std::string text;          // shown in the result field
  Object* object = nullptr;  // an object-valued result, for opening a window on it
  // Set when the operation was not called: the argument (0-based) that could
  // not be converted (a number out of the argument's range, or a missing
  // object or one of the wrong class).
  std::optional<size_t> refusedArgument;
};

struct OperationProbe {
  std::string name;                   // keyword name, "setMenGam:"
  std::vector<std::string> keywords;  // "addMenAgent:", "atX:", "Y:"; the whole name without arguments
  std::vector<ProbeType> argumentTypes;
  ProbeType resultType = ProbeType::None;
  std::function<OperationResult(Object&, const std::vector<ProbeArgument>&)> call;
};

struct ClassProbe {
  std::string name;
  std::string parent;  // empty for the root of the chain
  std::vector<FieldProbe> fields;
  std::vector<OperationProbe> operations;
  // Collections (lists): how many members the object has and the member at
  // an offset (null past the end). Empty for other classes.
  std::function<size_t(const Object&)> memberCount = {};
  std::function<Object*(const Object&, size_t)> memberAt = {};
  // Objects that stand on a cell of a grid (agents): the cell, which the
  // lists they are members of show beside each. Empty for other classes.
  std::function<std::pair<int32_t, int32_t>(const Object&)> cell = {};
};

// Safe to use from several threads at once: every member takes the
// registry's lock. Registered probes are never replaced once a program has
// handed them out (registerProbesOnce), so the pointers given out stay valid.
class ProbeRegistry {
 public:
  // Registers the platform's own base classes ("Object", "Container", ...).
  ProbeRegistry();

  bool has(std::string_view className) const;
  void add(ClassProbe probe);
  const ClassProbe* find(std::string_view className) const;
  // Own class first, then each parent up to the root; unknown names end it.
  std::vector<const ClassProbe*> chain(std::string_view className) const;

  // The parameter map of a class: the named fields (of the class or its
  // parents), in this order. Registering again replaces the map.
  void setParameterMap(std::string_view className, std::vector<std::string> fieldNames);
  // The registered map when there is one, else the class's own fields.
  std::vector<const FieldProbe*> fieldList(std::string_view className) const;
  // A field of the class or of a class up its chain.
  const FieldProbe* findField(std::string_view className, std::string_view fieldName) const;
  // The first class of the chain that has members (a collection), or null.
  const ClassProbe* collection(std::string_view className) const;
  // The cell an object stands on, from the first class of its chain that
  // names one; none for objects that stand on no cell.
  std::optional<std::pair<int32_t, int32_t>> cellOf(const Object& object) const;

 private:
  // Recursive: the members that walk a chain call find.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, ClassProbe, std::less<>> classes_;
  std::map<std::string, std::vector<std::string>, std::less<>> parameterMaps_;
};

// The program's one store of field lists.
ProbeRegistry& probeRegistry();

// Describes class C (C::registerProbes) in the program's registry once per
// process, however many objects of it are made, on however many threads.
template <class C>
void registerProbesOnce() {
  static std::once_flag once;
  std::call_once(once, [] { C::registerProbes(probeRegistry()); });
}

namespace detail {

// Registers the platform's own classes: the base objects, lists, action
// groups, schedules, activities, lattices, grids, the generator and its draws.
void registerPlatformProbes(ProbeRegistry& registry);

// An object the field owns (std::unique_ptr to an object).
template <class T>
struct OwnedObject : std::false_type {};
template <class U, class D>
struct OwnedObject<std::unique_ptr<U, D>> : std::bool_constant<std::is_base_of_v<Object, U>> {};

template <class T>
constexpr ProbeType probeTypeOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (OwnedObject<U>::value) return ProbeType::ObjectRef;
  else if constexpr (std::is_same_v<U, int8_t> || std::is_same_v<U, char>) return ProbeType::Int8;
  else if constexpr (std::is_same_v<U, uint8_t>) return ProbeType::UInt8;
  else if constexpr (std::is_same_v<U, int16_t>) return ProbeType::Int16;
  else if constexpr (std::is_same_v<U, uint16_t>) return ProbeType::UInt16;
  else if constexpr (std::is_same_v<U, int32_t>) return ProbeType::Int32;
  else if constexpr (std::is_same_v<U, uint32_t>) return ProbeType::UInt32;
  else if constexpr (std::is_same_v<U, long>) return ProbeType::Long;
  else if constexpr (std::is_same_v<U, unsigned long>) return ProbeType::ULong;
  else if constexpr (std::is_same_v<U, float>) return ProbeType::Float;
  else if constexpr (std::is_same_v<U, double>) return ProbeType::Double;
  else if constexpr (std::is_same_v<U, std::optional<std::string>>) return ProbeType::Text;
  else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<U>>>)
    return ProbeType::ObjectRef;
  else if constexpr (std::is_pointer_v<U>) return ProbeType::Pointer;
  else if constexpr (std::is_void_v<U>) return ProbeType::None;
  else return ProbeType::Other;
}

// Arguments: an object taken by reference is an object argument too.
template <class A>
constexpr ProbeType argumentTypeOf() {
  if constexpr (std::is_reference_v<A> && std::is_base_of_v<Object, std::remove_cvref_t<A>>) return ProbeType::ObjectRef;
  else return probeTypeOf<A>();
}

// The object a reference-valued field holds (raw or owning pointer).
template <class T>
const Object* heldObject(const T& value) {
  if constexpr (OwnedObject<T>::value) return value.get();
  else return static_cast<const Object*>(value);
}

template <class T>
constexpr bool isObjectPointer() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_pointer_v<U>) return std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<U>>>;
  else return false;
}

std::vector<std::string> splitKeywords(std::string_view name);

// An argument as the operation takes it; objects are held by pointer (also
// for reference parameters) and are never null.
template <class A>
using StoredArgument = std::conditional_t<std::is_reference_v<A> && std::is_class_v<std::remove_cvref_t<A>>,
                                          std::remove_reference_t<A>*, std::remove_cvref_t<A>>;

template <class A>
std::optional<StoredArgument<A>> convertArgument(const ProbeArgument& argument) {
  using U = std::remove_cvref_t<A>;
  if constexpr (std::is_arithmetic_v<U>) {
    U value{};
    if (!parseArgument(argument.text, value)) return std::nullopt;
    return value;
  } else if constexpr (std::is_pointer_v<U> && std::is_class_v<std::remove_pointer_t<U>>) {
    auto* typed = dynamic_cast<U>(argument.object);
    if (typed == nullptr) return std::nullopt;
    return typed;
  } else if constexpr (std::is_reference_v<A> && std::is_class_v<U>) {
    auto* typed = dynamic_cast<std::remove_reference_t<A>*>(argument.object);
    if (typed == nullptr) return std::nullopt;
    return typed;
  } else {
    static_assert(sizeof(U) == 0, "unsupported operation argument type");
  }
}

template <class A>
decltype(auto) passArgument(StoredArgument<A>& stored) {
  if constexpr (std::is_reference_v<A> && std::is_class_v<std::remove_cvref_t<A>>) return static_cast<A>(*stored);
  else return static_cast<std::remove_cvref_t<A>>(stored);
}

template <class R>
OperationResult makeResult(R&& value) {
  using U = std::remove_cvref_t<R>;
  if constexpr (isObjectPointer<U>()) {
    Object* object = const_cast<Object*>(static_cast<const Object*>(value));
    return {formatResult(static_cast<const Object*>(value)), object};
  } else if constexpr (std::is_base_of_v<Object, U>) {
    // An object handed back by reference.
    Object* object = const_cast<Object*>(static_cast<const Object*>(&value));
    return {formatResult(static_cast<const Object*>(object)), object};
  } else if constexpr (std::is_same_v<U, bool>) {
    return {formatResult(static_cast<unsigned char>(value)), nullptr};
  } else if constexpr (requires { formatResult(value); }) {
    return {formatResult(value), nullptr};
  } else if constexpr (std::is_pointer_v<U>) {
    return {formatPointerField(static_cast<const void*>(value)), nullptr};
  } else {
    return {"...", nullptr};
  }
}

}  // namespace detail

template <class C>
class ClassProbeBuilder {
 public:
  ClassProbeBuilder(std::string name, std::string parent) {
    probe_.name = std::move(name);
    probe_.parent = std::move(parent);
  }

  template <class T>
  ClassProbeBuilder& field(std::string name, T C::*member) {
    FieldProbe f;
    f.name = std::move(name);
    f.type = detail::probeTypeOf<T>();
    if constexpr (detail::probeTypeOf<T>() == ProbeType::ObjectRef) {
      f.editable = false;
      f.read = [member](const Object& o) { return formatField(detail::heldObject(static_cast<const C&>(o).*member)); };
      f.getObject = [member](const Object& o) -> Object* {
        return const_cast<Object*>(detail::heldObject(static_cast<const C&>(o).*member));
      };
      // An owned object is never replaced by a dropped one.
      if constexpr (!detail::OwnedObject<T>::value) {
        f.setObject = [member](Object& o, Object* value) {
          auto* typed = dynamic_cast<T>(value);
          if (value != nullptr && typed == nullptr) return false;
          static_cast<C&>(o).*member = typed;
          return true;
        };
      }
    } else if constexpr (detail::probeTypeOf<T>() == ProbeType::Pointer) {
      f.editable = false;
      f.read = [member](const Object& o) { return formatPointerField(static_cast<const void*>(static_cast<const C&>(o).*member)); };
    } else if constexpr (detail::probeTypeOf<T>() == ProbeType::Other) {
      f.editable = false;
      f.read = [](const Object&) { return std::string("..."); };
    } else {
      f.editable = true;
      f.read = [member](const Object& o) { return formatField(static_cast<const C&>(o).*member); };
      f.write = [member](Object& o, std::string_view text) { return parseField(text, static_cast<C&>(o).*member); };
    }
    probe_.fields.push_back(std::move(f));
    return *this;
  }

  // An editable field whose edits are handed to `store(object, value)` once
  // the text is converted, instead of being assigned: for a field that only
  // its class's setter may change (the setter can refuse the value).
  template <class T, class F>
  ClassProbeBuilder& field(std::string name, T C::*member, F store) {
    field(std::move(name), member);
    FieldProbe& f = probe_.fields.back();
    if (f.editable) {
      f.write = [store](Object& o, std::string_view text) {
        T value{};
        if (!parseField(text, value)) return false;
        store(static_cast<C&>(o), value);
        return true;
      };
    }
    return *this;
  }

  // A read-only field whose value a getter gives (a member function or any
  // callable on `const C&`): for state a class keeps in another form, such as
  // a list's count. An object-valued getter gives an object field.
  template <class G>
  ClassProbeBuilder& valueField(std::string name, G getter) {
    using R = std::remove_cvref_t<std::invoke_result_t<G, const C&>>;
    FieldProbe f;
    f.name = std::move(name);
    f.type = detail::probeTypeOf<R>();
    f.editable = false;
    if constexpr (detail::isObjectPointer<R>()) {
      f.read = [getter](const Object& o) {
        return formatField(static_cast<const Object*>(std::invoke(getter, static_cast<const C&>(o))));
      };
      f.getObject = [getter](const Object& o) -> Object* {
        return const_cast<Object*>(static_cast<const Object*>(std::invoke(getter, static_cast<const C&>(o))));
      };
    } else {
      f.read = [getter](const Object& o) { return formatField(std::invoke(getter, static_cast<const C&>(o))); };
    }
    probe_.fields.push_back(std::move(f));
    return *this;
  }

  // The members of a collection class (see ClassProbe).
  template <class N, class M>
  ClassProbeBuilder& members(N count, M at) {
    probe_.memberCount = [count](const Object& o) -> size_t { return std::invoke(count, static_cast<const C&>(o)); };
    probe_.memberAt = [at](const Object& o, size_t offset) -> Object* {
      return std::invoke(at, static_cast<const C&>(o), offset);
    };
    return *this;
  }

  // The cell the class's objects stand on, from two coordinate members.
  ClassProbeBuilder& cell(int32_t C::*x, int32_t C::*y) {
    probe_.cell = [x, y](const Object& o) {
      const C& c = static_cast<const C&>(o);
      return std::pair<int32_t, int32_t>(c.*x, c.*y);
    };
    return *this;
  }

  template <class R, class... A>
  ClassProbeBuilder& operation(std::string name, R (C::*method)(A...)) {
    return addOperation<R, A...>(std::move(name), [method](C& object, auto&&... args) -> decltype(auto) {
      return (object.*method)(std::forward<decltype(args)>(args)...);
    });
  }

  template <class R, class... A>
  ClassProbeBuilder& operation(std::string name, R (C::*method)(A...) const) {
    return addOperation<R, A...>(std::move(name), [method](C& object, auto&&... args) -> decltype(auto) {
      return (object.*method)(std::forward<decltype(args)>(args)...);
    });
  }

  // An operation the class offers to windows only, as a function of the
  // object and the arguments: a checked or refusing form of a member.
  template <class R, class... A>
  ClassProbeBuilder& operation(std::string name, R (*function)(C&, A...)) {
    return addOperation<R, A...>(std::move(name), [function](C& object, auto&&... args) -> decltype(auto) {
      return function(object, std::forward<decltype(args)>(args)...);
    });
  }

  ClassProbe build() { return std::move(probe_); }

 private:
  template <class R, class... A, class F>
  ClassProbeBuilder& addOperation(std::string name, F callMethod) {
    OperationProbe op;
    op.keywords = detail::splitKeywords(name);
    op.name = std::move(name);
    op.argumentTypes = {detail::argumentTypeOf<A>()...};
    op.resultType = detail::isObjectPointer<R>() || std::is_base_of_v<Object, std::remove_cvref_t<R>>
                        ? ProbeType::ObjectRef
                        : detail::probeTypeOf<R>();
    op.call = [callMethod](Object& o, const std::vector<ProbeArgument>& args) -> OperationResult {
      return invoke<R, A...>(static_cast<C&>(o), callMethod, args, std::index_sequence_for<A...>{});
    };
    probe_.operations.push_back(std::move(op));
    return *this;
  }

  template <class R, class... A, class F, size_t... I>
  static OperationResult invoke(C& object, const F& callMethod, const std::vector<ProbeArgument>& args,
                                std::index_sequence<I...>) {
    if (args.size() < sizeof...(A)) return refused(args.size());
    std::tuple<std::optional<detail::StoredArgument<A>>...> converted{detail::convertArgument<A>(args[I])...};
    // Nothing is called unless every argument converted.
    std::optional<size_t> firstRefused;
    (void)((std::get<I>(converted).has_value() || (firstRefused = I, false)) && ...);
    if (firstRefused) return refused(*firstRefused);
    if constexpr (std::is_void_v<R>) {
      callMethod(object, detail::passArgument<A>(*std::get<I>(converted))...);
      return {"none", nullptr};
    } else {
      return detail::makeResult<R>(callMethod(object, detail::passArgument<A>(*std::get<I>(converted))...));
    }
  }

  static OperationResult refused(size_t argument) {
    OperationResult result;
    result.refusedArgument = argument;
    return result;
  }

  ClassProbe probe_;
};

}  // namespace platform
