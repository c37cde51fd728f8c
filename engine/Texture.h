#pragma once
// A picture as nodes draw it: its pixels (shared with the frames that draw
// it) and the file it came from. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Ref.h"

#include <string>

namespace zeng {

enum class BlendMode { Alpha, Additive, None };

// A picture loaded by the renderer. Its size in points equals its size in pixels.
class Texture : public Ref {
public:
    Texture(ImageRef image, std::string path);
    ~Texture() override;
    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(float(_width), float(_height)); }
    const std::string& getPath() const { return _path; }
    const ImageRef& getImage() const { return _image; }

private:
    ImageRef _image;
    int _width;
    int _height;
    std::string _path;
};

} // namespace zeng
