#version 450
// Cornell box: Phong lighting from one directional and one point light, with the material's
// ambient, diffuse, specular and shininess coefficients. renderFlags.x = 1 shows the normals.

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 vertexColor;
layout(location = 2) in vec3 worldNormal;

layout(set = 0, binding = 0) uniform ObjectUniformData {
    vec4 color;
    mat4 modelViewProjection;
    mat4 model;
    vec4 cameraPosition;
    ivec4 renderFlags;
    vec4 materialCoefficients;
} object;

layout(set = 0, binding = 1) uniform DirectionalLightData {
    vec4 direction;
    vec4 color;
} directionalLight;

layout(set = 0, binding = 2) uniform PointLightData {
    vec4 position;
    vec4 color;
    vec4 attenuation;
} pointLight;

layout(location = 0) out vec4 outColor;

vec3 phong(vec3 normal, vec3 toLight, vec3 toCamera, vec3 lightColor) {
    float diffuse = max(dot(normal, toLight), 0.0);
    float specular = pow(max(dot(reflect(-toLight, normal), toCamera), 0.0), object.materialCoefficients.w);
    return lightColor * (object.materialCoefficients.y * diffuse * vertexColor + object.materialCoefficients.z * specular);
}

void main() {
    vec3 normal = normalize(worldNormal);
    if (object.renderFlags.x == 1) {
        outColor = vec4(normal * 0.5 + 0.5, 1.0);
        return;
    }
    vec3 toCamera = normalize(object.cameraPosition.xyz - worldPosition);
    vec3 lit = object.materialCoefficients.x * vertexColor;
    lit += phong(normal, normalize(directionalLight.direction.xyz), toCamera, directionalLight.color.rgb);
    vec3 toPoint = pointLight.position.xyz - worldPosition;
    float distance = length(toPoint);
    float attenuation = 1.0 / (pointLight.attenuation.x + pointLight.attenuation.y * distance +
                               pointLight.attenuation.z * distance * distance);
    lit += attenuation * phong(normal, toPoint / distance, toCamera, pointLight.color.rgb);
    outColor = vec4(lit, 1.0);
}
