#version 450
// Scene objects are lit by one directional light. Their vertices carry no normals, so each
// fragment takes the normal of its face from the screen-space derivatives of its world
// position, turned towards the camera. Objects whose vertices carry no colour (black) take
// the object colour of the uniform data, stored as 0 to 255 values.
// renderFlags.x = 1 shows the face normals as colours instead.

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 vertexColor;

layout(set = 0, binding = 0) uniform ObjectUniformData {
    vec4 color;
    mat4 modelViewProjection;
    mat4 model;
    vec4 cameraPosition;
    ivec4 renderFlags;
    vec4 materialCoefficients;
} object;

layout(location = 0) out vec4 outColor;

const vec3 lightDirection = normalize(vec3(0.5, 1.0, 0.3));
const float ambient = 0.3;

void main() {
    vec3 normal = normalize(cross(dFdx(worldPosition), dFdy(worldPosition)));
    if (dot(normal, object.cameraPosition.xyz - worldPosition) < 0.0) {
        normal = -normal;
    }
    if (object.renderFlags.x == 1) {
        outColor = vec4(normal * 0.5 + 0.5, 1.0);
        return;
    }
    bool hasVertexColor = any(greaterThan(vertexColor, vec3(0.0)));
    vec3 albedo = hasVertexColor ? vertexColor : clamp(object.color.rgb / 255.0, 0.0, 1.0);
    float diffuse = max(dot(normal, lightDirection), 0.0);
    outColor = vec4(albedo * (ambient + (1.0 - ambient) * diffuse), 1.0);
}
