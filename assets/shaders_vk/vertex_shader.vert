#version 450
// Scene objects: positions at location 0, colours at location 1 (read through a second
// binding of the same vertex records).

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inColor;

layout(set = 0, binding = 0) uniform ObjectUniformData {
    vec4 color;
    mat4 modelViewProjection;
    mat4 model;
    vec4 cameraPosition;
    ivec4 renderFlags;
    vec4 materialCoefficients;
} object;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 vertexColor;

void main() {
    worldPosition = (object.model * vec4(inPosition, 1.0)).xyz;
    vertexColor = inColor;
    gl_Position = object.modelViewProjection * vec4(inPosition, 1.0);
}
