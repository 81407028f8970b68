#version 330 core
// vertexShader3D: the unit cube through model, view and projection. The host's
// projection maps depth to 0 … 1; it is moved to OpenGL's −1 … 1 here so the
// same near and far planes clip. The fragment stage casts rays in the cube's
// own space, so the camera is carried there too.

layout(location = 0) in vec4 position; // ±0.5, w = 0
layout(location = 1) in vec4 texCoord; // position + 0.5

layout(std140) uniform Uniforms {
    mat4 modelMatrix;
    mat4 viewMatrix;
    mat4 projectionMatrix;
    vec4 cameraPosition;
    vec4 intercept;
    vec4 interceptBtm;
    uint clutmode;
};

out vec3 cubePosition;
flat out vec3 cubeCamera;

void main()
{
    vec4 clip = projectionMatrix * viewMatrix * modelMatrix * vec4(position.xyz, 1.0);
    clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
    cubePosition = position.xyz;
    cubeCamera = (inverse(modelMatrix) * vec4(cameraPosition.xyz, 1.0)).xyz;
}
