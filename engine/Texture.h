#pragma once
// A picture as the renderer draws it. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <string>

namespace zeng {

enum class BlendMode { Alpha, Additive, None };

// A picture loaded by the renderer. Its size in points equals its size in pixels.
class Texture : public Ref {
public:
    ~Texture() override;
    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(float(_width), float(_height)); }
    const std::string& getPath() const { return _path; }

    // The drawing backend's own form of the picture (opaque here); the texture
    // owns it.
    struct Data;
    Texture(Data* data, int w, int h, std::string path);
    Data* data() const { return _data; }

private:
    Data* _data;
    int _width;
    int _height;
    std::string _path;
};

} // namespace zeng
