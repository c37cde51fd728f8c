#pragma once
// The archive that writes patch documents. It is a cereal output archive that
// writes, byte for byte, what cereal's XML output archive writes with the options
// of patch files (precision 17, indentation with tabs, no type attributes): the XML
// declaration, the root <cereal>, an element per value or part named by its NVP or
// value0, value1 ... among its siblings, class versions, size="dynamic" on lists,
// xml:space="preserve" on text that begins or ends with white space, and the five
// characters < > ' " & escaped. Where cereal's archive builds the whole tree and
// then prints it through a stream one character at a time, this one appends the
// text to a string as it goes, several times faster. The patch tests hold the two
// equal on every document they write.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <cereal/cereal.hpp>

#include "patch/PatchNumbers.h"

namespace ZunoCtrl {

class PatchInputArchive;

class PatchOutputArchive : public cereal::OutputArchive<PatchOutputArchive>, public cereal::traits::TextArchive {
public:
    // Appends to out: the declaration now, the root's end when Finish is called or
    // the archive goes.
    explicit PatchOutputArchive(std::string& out);
    ~PatchOutputArchive() noexcept;
    PatchOutputArchive(const PatchOutputArchive&) = delete;
    PatchOutputArchive& operator=(const PatchOutputArchive&) = delete;

    // Closes every element still open; nothing can be written afterwards.
    void Finish();

    // Element structure, as cereal's archives drive it.
    void startNode();
    void finishNode();
    void setNextName(const char* name);
    void appendAttribute(const char* name, const char* value);
    bool hasSizeAttributes() const { return true; }

    // The text of the current element. Text is cut at a NUL character, as cereal
    // writes it.
    void saveValue(std::string_view text);
    void saveValue(const std::string& text) { saveValue(std::string_view(text)); }
    void saveValue(bool value) { saveValue(std::string_view(FormatPatchBool(value))); }
    template <class T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
    void saveValue(T value)
    {
        saveValue(std::string_view(FormatPatchInt(static_cast<long long>(value))));
    }
    void saveValue(float value) { saveValue(std::string_view(FormatPatchFloat(value))); }

private:
    struct Element {
        std::string name;
        std::string attributes; // ` name="value"` each
        std::size_t counter = 0; // for the value0, value1 ... names of its children
        const char* nextName = nullptr;
        bool started = false; // its start tag is written
        bool hasChildren = false;
    };

    // Writes the start tag of the current element, if not written yet, ending it with
    // '>' and, when children follow, a line break.
    void WriteStartTag(Element& element, bool forChildren);
    void Indent(std::size_t depth);

    std::string& out;
    std::vector<Element> open;
};

// Structure around every value and part, as in cereal's XML archive.
template <class T>
void prologue(PatchOutputArchive&, cereal::NameValuePair<T> const&)
{
}
template <class T>
void epilogue(PatchOutputArchive&, cereal::NameValuePair<T> const&)
{
}
template <class T>
void prologue(PatchOutputArchive&, cereal::DeferredData<T> const&)
{
}
template <class T>
void epilogue(PatchOutputArchive&, cereal::DeferredData<T> const&)
{
}
template <class T>
void prologue(PatchOutputArchive& ar, cereal::SizeTag<T> const&)
{
    ar.appendAttribute("size", "dynamic");
}
template <class T>
void epilogue(PatchOutputArchive&, cereal::SizeTag<T> const&)
{
}
template <class T,
          cereal::traits::DisableIf<
              cereal::traits::has_minimal_base_class_serialization<T, cereal::traits::has_minimal_output_serialization,
                                                                   PatchOutputArchive>::value ||
              cereal::traits::has_minimal_output_serialization<T, PatchOutputArchive>::value> = cereal::traits::sfinae>
void prologue(PatchOutputArchive& ar, T const&)
{
    ar.startNode();
}
template <class T,
          cereal::traits::DisableIf<
              cereal::traits::has_minimal_base_class_serialization<T, cereal::traits::has_minimal_output_serialization,
                                                                   PatchOutputArchive>::value ||
              cereal::traits::has_minimal_output_serialization<T, PatchOutputArchive>::value> = cereal::traits::sfinae>
void epilogue(PatchOutputArchive& ar, T const&)
{
    ar.finishNode();
}

template <class T>
void CEREAL_SAVE_FUNCTION_NAME(PatchOutputArchive& ar, cereal::NameValuePair<T> const& t)
{
    ar.setNextName(t.name);
    ar(t.value);
}
template <class T>
void CEREAL_SAVE_FUNCTION_NAME(PatchOutputArchive&, cereal::SizeTag<T> const&)
{
}
template <class T, cereal::traits::EnableIf<std::is_arithmetic<T>::value> = cereal::traits::sfinae>
void CEREAL_SAVE_FUNCTION_NAME(PatchOutputArchive& ar, T const& t)
{
    ar.saveValue(t);
}
inline void CEREAL_SAVE_FUNCTION_NAME(PatchOutputArchive& ar, std::string const& s)
{
    ar.saveValue(s);
}

} // namespace ZunoCtrl

// The archive's counterpart for reading, which cereal's traits ask for.
namespace cereal::traits::detail {
template <>
struct get_input_from_output<ZunoCtrl::PatchOutputArchive> {
    using type = ZunoCtrl::PatchInputArchive;
};
} // namespace cereal::traits::detail
