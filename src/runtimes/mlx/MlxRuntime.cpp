/*
 * Maps MLX element types to their MLX names and tells the floating-point ones from the integers
 * and booleans.
 */
#include "runtimes/mlx/MlxRuntime.h"

using namespace Qt::Literals::StringLiterals;

QString mlxDTypeName(MlxDType type) {
    switch (type) {
    case MlxDType::boolean:
        return u"bool"_s;
    case MlxDType::uint8:
        return u"uint8"_s;
    case MlxDType::uint32:
        return u"uint32"_s;
    case MlxDType::int8:
        return u"int8"_s;
    case MlxDType::int32:
        return u"int32"_s;
    case MlxDType::int64:
        return u"int64"_s;
    case MlxDType::float16:
        return u"float16"_s;
    case MlxDType::bfloat16:
        return u"bfloat16"_s;
    case MlxDType::float32:
        return u"float32"_s;
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new type is not handled.
    return u"unknown"_s;
}

bool isFloatingPoint(MlxDType type) {
    return type == MlxDType::float16 || type == MlxDType::bfloat16 || type == MlxDType::float32;
}
