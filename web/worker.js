// The page's worker: loads the WebAssembly build of the programs and runs
// all three on each file it is sent, so that no run ever holds up the page.
// Served, it loads bmpio.js beside it; in the single-file page the module
// comes first in the worker's own script.
//
// In:  {id, name, bytes}                    one file (bytes a Uint8Array)
// Out: {type: 'ready'}                      the module is loaded
//      {type: 'progress', id, step, text}   step 1 to 3 has begun (4: the
//                                           repair of a file no program draws)
//      {type: 'result', id, report, palette, spectrum, picture, repair, milliseconds}
//                                           report: bmpcheck's JSON text;
//                                           palette, spectrum: {status, name, bytes};
//                                           picture: {width, height, rgba} or {reason};
//                                           repair: what bmpfix makes of a file
//                                           neither program draws, {status, name,
//                                           bytes, changes, ...}, else null;
//                                           milliseconds: each program's run
//      {type: 'error', id, message}         the module failed; this worker is done
'use strict';

if (typeof createBmpio !== 'function') importScripts('bmpio.js');

const loading = createBmpio();
loading.then(
  () => postMessage({type: 'ready'}),
  (error) => postMessage({type: 'error', id: null, message: `the programs did not load: ${error}`}));

onmessage = async (event) => {
  const {id, name, bytes} = event.data;
  try {
    const bmpio = await loading;
    const milliseconds = {};
    const timed = (program, run) => {
      const start = performance.now();
      const result = run();
      milliseconds[program] = performance.now() - start;
      return result;
    };
    postMessage({type: 'progress', id, step: 1, text: 'bmpcheck is reading the header…'});
    const report = timed('bmpcheck', () => bmpio.check(bytes, name));
    postMessage({type: 'progress', id, step: 2, text: 'swatchgrid is drawing the palette chart…'});
    const palette = timed('swatchgrid', () => bmpio.palette(bytes, name));
    postMessage({type: 'progress', id, step: 3, text: 'specplot is computing the spectrum…'});
    const spectrum = timed('specplot', () => bmpio.spectrum(bytes, name));
    const picture = bmpio.picture(bytes);
    // Only a file that no program draws is offered a repair: bmpfix copies
    // any other as it is, or refuses it.
    const drawn = palette.bytes.length > 0 || spectrum.bytes.length > 0;
    let repair = null;
    if (!drawn) {
      postMessage({type: 'progress', id, step: 4, text: 'bmpfix is looking for a repair…'});
      repair = bmpio.repair(bytes, name);
    }
    const moved = [palette.bytes.buffer, spectrum.bytes.buffer];
    if (picture.rgba) moved.push(picture.rgba.buffer);
    if (repair) moved.push(repair.bytes.buffer);
    postMessage({type: 'result', id, report, palette, spectrum, picture, repair, milliseconds},
                moved);
  } catch (error) {
    // An abort leaves the module unusable: the page starts a new worker.
    postMessage({type: 'error', id, message: String(error && error.message || error)});
  }
};
