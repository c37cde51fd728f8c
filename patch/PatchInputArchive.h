#pragma once
// The archive that reads patch documents. It is a cereal input archive, so the load
// functions, class versions, base-class parts and containers work as with any
// cereal archive, and it finds elements exactly as cereal's XML input archive does:
// a named element is looked up among the children of the current element whatever
// its place, an unnamed one (value0, the item records) is the next child in document
// order, and a list has as many entries as its element has children.
//
// Unlike cereal's XML input it reads a tree that PatchXmlDocument has already
// checked and bounded, reports a missing element or a bad value by throwing
// PatchReadError instead of dereferencing nothing, parses numbers without regard
// to the locale, and keeps the white space of text marked xml:space="preserve".
// Only the patch reader uses it, and it catches every exception.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <cereal/cereal.hpp>

#include "patch/PatchXmlDocument.h"

namespace cereal {
class XMLOutputArchive;
}

namespace ZunoCtrl {

// A document that does not match what is read from it. The message names the
// element and its line.
class PatchReadError : public cereal::Exception {
public:
    using cereal::Exception::Exception;
};

class PatchInputArchive : public cereal::InputArchive<PatchInputArchive>, public cereal::traits::TextArchive {
public:
    // Throws PatchReadError when the document's root is not <cereal>. The document
    // must outlive the archive.
    explicit PatchInputArchive(const PatchXmlDocument& document);

    // Element navigation, as cereal's archives do it.
    void startNode();
    void finishNode();
    void setNextName(const char* name);

    // The text of the current element as a value. Integers beyond the limits of
    // the type saturate; text that is no value of the type throws.
    template <class T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
    void loadValue(T& value)
    {
        const long long v = LoadInteger();
        if (std::is_unsigned<T>::value && v < 0)
            value = 0;
        else if (v > 0 && static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            value = std::numeric_limits<T>::max();
        else if (std::is_signed<T>::value && v < static_cast<long long>(std::numeric_limits<T>::min()))
            value = std::numeric_limits<T>::min();
        else
            value = static_cast<T>(v);
    }
    void loadValue(bool& value);
    // Beyond the range of float: the largest float of the number's sign.
    void loadValue(float& value);
    void loadValue(double& value);
    void loadValue(std::string& value);
    void loadSize(cereal::size_type& size);

    // Whether the current element has a child of that name (for parts that older
    // documents do not have).
    bool HasChild(const char* name) const;
    // Throws PatchReadError: what, followed by where (the current element's path
    // and line).
    [[noreturn]] void Fail(const std::string& what) const;

private:
    // One element being read: which child comes next and how many remain from it,
    // and the name the next child is asked for by (null for the next in order).
    struct Cursor {
        int element;
        int child;
        int remaining;
        const char* name;
    };

    long long LoadInteger();
    std::string_view CurrentText() const;
    std::string Where(int element) const;

    const PatchXmlDocument& doc;
    std::vector<Cursor> stack;
};

// Navigation around every value and part, as in cereal's XML archive.
template <class T>
void prologue(PatchInputArchive&, cereal::NameValuePair<T> const&)
{
}
template <class T>
void epilogue(PatchInputArchive&, cereal::NameValuePair<T> const&)
{
}
template <class T>
void prologue(PatchInputArchive&, cereal::DeferredData<T> const&)
{
}
template <class T>
void epilogue(PatchInputArchive&, cereal::DeferredData<T> const&)
{
}
template <class T>
void prologue(PatchInputArchive&, cereal::SizeTag<T> const&)
{
}
template <class T>
void epilogue(PatchInputArchive&, cereal::SizeTag<T> const&)
{
}
template <class T,
          cereal::traits::DisableIf<
              cereal::traits::has_minimal_base_class_serialization<T, cereal::traits::has_minimal_input_serialization,
                                                                   PatchInputArchive>::value ||
              cereal::traits::has_minimal_input_serialization<T, PatchInputArchive>::value> = cereal::traits::sfinae>
void prologue(PatchInputArchive& ar, T const&)
{
    ar.startNode();
}
template <class T,
          cereal::traits::DisableIf<
              cereal::traits::has_minimal_base_class_serialization<T, cereal::traits::has_minimal_input_serialization,
                                                                   PatchInputArchive>::value ||
              cereal::traits::has_minimal_input_serialization<T, PatchInputArchive>::value> = cereal::traits::sfinae>
void epilogue(PatchInputArchive& ar, T const&)
{
    ar.finishNode();
}

template <class T>
void CEREAL_LOAD_FUNCTION_NAME(PatchInputArchive& ar, cereal::NameValuePair<T>& t)
{
    ar.setNextName(t.name);
    ar(t.value);
}
template <class T>
void CEREAL_LOAD_FUNCTION_NAME(PatchInputArchive& ar, cereal::SizeTag<T>& tag)
{
    ar.loadSize(tag.size);
}
template <class T, cereal::traits::EnableIf<std::is_arithmetic<T>::value> = cereal::traits::sfinae>
void CEREAL_LOAD_FUNCTION_NAME(PatchInputArchive& ar, T& t)
{
    ar.loadValue(t);
}
inline void CEREAL_LOAD_FUNCTION_NAME(PatchInputArchive& ar, std::string& s)
{
    ar.loadValue(s);
}

} // namespace ZunoCtrl

// The archive's counterpart for writing, which cereal's traits ask for.
namespace cereal::traits::detail {
template <>
struct get_output_from_input<ZunoCtrl::PatchInputArchive> {
    using type = cereal::XMLOutputArchive;
};
} // namespace cereal::traits::detail
