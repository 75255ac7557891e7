#version 450
// Cornell box: positions, colours and normals at locations 0, 1 and 2 of one vertex binding.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inColor;
layout(location = 2) in vec3 inNormal;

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
layout(location = 2) out vec3 worldNormal;

void main() {
    worldPosition = (object.model * vec4(inPosition, 1.0)).xyz;
    vertexColor = inColor;
    worldNormal = mat3(object.model) * inNormal;
    gl_Position = object.modelViewProjection * vec4(inPosition, 1.0);
}
