#!/usr/bin/python3
"""The 3D frame of VTK's GPU ray caster for the same volume and viewport.

Run with Debian's python3 (package python3-vtk9) under Xvfb:
    vtk_peer.py SAMPLE.raw [--sample-distance MM] [--frames N] [--level L --width W]
                [--preset PRESET.json] [--png OUT]

The volume is the 512 x 512 x 463 sample of signed 16-bit samples, spacing
0.625 / 0.625 / 1.0 mm. The camera, view angle, clipping planes and
background are those of vlview's 3D view at its start (eye on the -z axis at
twice the largest extent, looking at the centre, y up), turning 2 degrees
about y a frame as vlview --render-bench does. Without --preset, colours and
opacities follow vlview's colour table 0 over the window, opacity per sample
distance, nearest samples, no shading (the first system's comparison). With
--preset, the points of a vlview preset file at its own window: opacity per
millimetre (unit distance 1 mm, as vlview corrects it for its step), trilinear
samples and the preset's shading, as vlview draws it. Prints one JSON line
with the median frame time in milliseconds.
"""
import argparse
import json
import statistics
import time

import numpy as np
import vtk
from vtk.util import numpy_support

# vlview's colour table 0: (g, r, g, b) colour stops and (g, opacity per voxel) stops.
COLOUR_STOPS = [(0.00, 0.00, 0.00, 0.00), (0.30, 0.55, 0.10, 0.05), (0.55, 0.85, 0.40, 0.25),
                (0.75, 0.95, 0.75, 0.55), (0.90, 1.00, 0.97, 0.90), (1.00, 1.00, 1.00, 1.00)]
OPACITY_STOPS = [(0.00, 0.0), (0.28, 0.0), (0.50, 0.004), (0.70, 0.015), (0.85, 0.12), (1.00, 0.45)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("raw")
    parser.add_argument("--sample-distance", type=float, default=1.0)
    parser.add_argument("--frames", type=int, default=15)
    parser.add_argument("--level", type=float, default=-10.0)
    parser.add_argument("--width", type=float, default=1300.0)
    parser.add_argument("--preset")
    parser.add_argument("--png")
    args = parser.parse_args()

    dims = (512, 512, 463)
    spacing = (0.625, 0.625, 1.0)
    samples = np.fromfile(args.raw, dtype="<i2")
    image = vtk.vtkImageData()
    image.SetDimensions(*dims)
    image.SetSpacing(*spacing)
    extent = [d * s for d, s in zip(dims, spacing)]
    image.SetOrigin(*[-e / 2 for e in extent])
    scalars = numpy_support.numpy_to_vtk(samples, deep=False, array_type=vtk.VTK_SHORT)
    image.GetPointData().SetScalars(scalars)

    colour = vtk.vtkColorTransferFunction()
    opacity = vtk.vtkPiecewiseFunction()
    prop = vtk.vtkVolumeProperty()
    if args.preset:
        with open(args.preset) as f:
            preset = json.load(f)
        for value, r, gr, b in preset["colours"]:
            colour.AddRGBPoint(value, r, gr, b)
        for value, a in preset["opacities"]:
            opacity.AddPoint(value, a)
        prop.SetScalarOpacityUnitDistance(1.0)
        prop.SetInterpolationTypeToLinear()
        shading = preset.get("shading", {})
        if shading.get("enabled"):
            prop.ShadeOn()
            prop.SetAmbient(shading.get("ambient", 0.3))
            prop.SetDiffuse(shading.get("diffuse", 0.7))
            prop.SetSpecular(shading.get("specular", 0.2))
            prop.SetSpecularPower(shading.get("shininess", 16))
        else:
            prop.ShadeOff()
    else:
        low = args.level - args.width / 2
        for g, r, gr, b in COLOUR_STOPS:
            colour.AddRGBPoint(low + g * args.width, r, gr, b)
        for g, a in OPACITY_STOPS:
            opacity.AddPoint(low + g * args.width, a)
        prop.SetScalarOpacityUnitDistance(args.sample_distance)
        prop.SetInterpolationTypeToNearest()
        prop.ShadeOff()
    prop.SetColor(colour)
    prop.SetScalarOpacity(opacity)

    mapper = vtk.vtkGPUVolumeRayCastMapper()
    mapper.SetInputData(image)
    mapper.SetBlendModeToComposite()
    mapper.SetAutoAdjustSampleDistances(0)
    mapper.SetSampleDistance(args.sample_distance)

    volume = vtk.vtkVolume()
    volume.SetMapper(mapper)
    volume.SetProperty(prop)

    renderer = vtk.vtkRenderer()
    renderer.SetBackground(0, 0, 0)
    renderer.AddVolume(volume)
    largest = max(extent)
    camera = renderer.GetActiveCamera()
    camera.SetFocalPoint(0, 0, 0)
    camera.SetPosition(0, 0, -2 * largest)
    camera.SetViewUp(0, 1, 0)
    camera.SetViewAngle(0.785 * 180 / np.pi)
    camera.SetClippingRange(0.1 * largest, 10 * largest)

    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(800, 600)
    window.AddRenderer(renderer)
    window.Render()  # upload and shader build
    window.WaitForCompletion()

    times = []
    for _ in range(args.frames):
        started = time.perf_counter()
        camera.Azimuth(2.0)
        window.Render()
        window.WaitForCompletion()
        times.append((time.perf_counter() - started) * 1000.0)

    if args.png:
        grab = vtk.vtkWindowToImageFilter()
        grab.SetInput(window)
        grab.ReadFrontBufferOff()
        grab.Update()
        writer = vtk.vtkPNGWriter()
        writer.SetFileName(args.png)
        writer.SetInputConnection(grab.GetOutputPort())
        writer.Write()

    print(json.dumps({"peer": "vtkGPUVolumeRayCastMapper", "vtk": vtk.vtkVersion.GetVTKVersion(),
                      "renderer": window.ReportCapabilities().splitlines()[1].strip() if window.ReportCapabilities() else "",
                      "sample_distance_mm": args.sample_distance, "frames": args.frames,
                      "median_ms": statistics.median(times)}))


if __name__ == "__main__":
    main()
