// The page: takes one BMP file at a time from the file picker, a drop or the
// bundled sample, has the worker run bmpcheck, swatchgrid and specplot on it,
// and shows what they found and wrote beside the picture itself.
//
// body[data-state] is "loading" while the programs load, "ready" once they
// have, "working" while a file is being handled, and then "done" when at
// least one program wrote its output, "refused" when bmpcheck refuses the
// file (it is not a BMP file the programs read), or "error" for a readable
// file that neither program draws and when the page itself failed.
// body[data-run] counts the runs started: one for every file chosen, dropped
// or loaded as the sample, the same file again too, and one for every press
// of button#repair.
//
// A file that neither program draws but bmpfix repairs shows bmpfix's
// changes and button#repair, which runs the programs on the repaired bytes
// and offers them as a#repaired-download, named as bmpfix names its output.
//
// Served, the page starts worker.js and fetches sample.bmp beside it; the
// single-file page (bmpio.html) carries both in script elements of its own,
// #worker-source (the worker with the module before it) and #sample-hex.

const $ = (id) => document.getElementById(id);

const WRITTEN = {swatchgrid: 255, specplot: 0};
const OUTPUT = {swatchgrid: 'palette chart', specplot: 'spectrum'};

let worker = null;
let workerReady = false;
let workerFailed = false;  // then it is replaced when the next file comes
let run = 0;            // the id of the file being handled
let urls = [];          // blob URLs of the shown outputs, revoked on the next file
let workerUrl = null;   // the single-file page's worker, as a blob URL made once
let offer = null;       // the repair the shown result offers: {source, name, bytes, changes}

function setState(state) {
  document.body.dataset.state = state;
}

function say(text, step) {
  $('status-text').textContent = text;
  const progress = $('progress');
  progress.hidden = step === undefined;
  if (step !== undefined) progress.value = step;
}

function pageFailed(message) {
  setState('error');
  say(`The page failed: ${message}`);
}

// A worker started from a blob URL needs no server: a page opened from disk
// may start no worker from a file.
function workerScript() {
  const embedded = $('worker-source');
  if (!embedded) return 'worker.js';
  if (!workerUrl) {
    workerUrl = URL.createObjectURL(new Blob([embedded.textContent], {type: 'text/javascript'}));
  }
  return workerUrl;
}

async function sampleBytes() {
  const embedded = $('sample-hex');
  if (embedded) {
    const hex = embedded.textContent.replace(/\s+/g, '');
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return bytes.buffer;
  }
  const response = await fetch('sample.bmp');
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.arrayBuffer();
}

function startWorker() {
  worker = new Worker(workerScript());
  workerReady = false;
  workerFailed = false;
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    workerFailed = true;
    pageFailed(event.message || 'the worker stopped');
  };
}

function restartWorker() {
  if (worker) worker.terminate();
  startWorker();
}

function onWorkerMessage(message) {
  if (message.type === 'ready') {
    workerReady = true;
    if (document.body.dataset.state === 'loading') {
      setState('ready');
      say('Ready: choose a BMP file.');
    }
    return;
  }
  if (message.id !== run && message.id !== null) return;  // from a file no longer wanted
  if (message.type === 'progress') {
    say(message.text, message.step - 1);
  } else if (message.type === 'result') {
    try {
      const state = show(message);
      const times = Object.entries(message.milliseconds);
      for (const [program, ms] of times) $('status').dataset[program] = ms;
      setState(state);
      if (state === 'done') {
        say(`Done: ${times.map(([program, ms]) => `${program} ${ms.toFixed(0)} ms`).join(', ')}.`);
      } else {
        say((state === 'refused' ? 'Refused: the programs read no picture from this file.'
          : 'Readable, but neither program draws it.') +
          (offer ? ' bmpfix can repair it in this page.' : ''));
      }
    } catch (error) {
      pageFailed(String(error));
    }
  } else if (message.type === 'error') {
    workerFailed = true;
    pageFailed(message.message);
  }
}

// Starts a run on the file of that name, whose bytes read() gives: what the
// last run showed goes at once, before the bytes are read. A file still
// being handled is abandoned: its worker is ended, so a long run never stands
// in the way. A worker that failed is replaced too, once its module may be
// unusable. repaired, for a run on a repaired file, is the offer it came
// from, which the run offers for download.
async function start(name, read, what, repaired = null) {
  if (document.body.dataset.state === 'working' || workerFailed) restartWorker();
  run += 1;
  const id = run;
  document.body.dataset.run = id;
  clearOutputs();
  if (repaired) showRepaired(repaired);
  $('file-name').textContent = name;
  setState('working');
  say(workerReady ? 'Starting…' : 'Loading the programs…', 0);
  let buffer;
  try {
    buffer = await read();
  } catch (error) {
    if (id === run) pageFailed(`${what} could not be read (${error})`);
    return;
  }
  if (id !== run) return;  // another file came meanwhile
  const bytes = new Uint8Array(buffer);
  worker.postMessage({id, name, bytes}, [bytes.buffer]);
}

function startFile(file) {
  return start(file.name, () => file.arrayBuffer(), 'the file');
}

// The repaired file of the offer shown, run as a file of bmpfix's name.
function startRepaired() {
  const repaired = offer;
  if (!repaired) return;
  start(repaired.name, async () => repaired.bytes.slice().buffer, 'the repaired file', repaired);
}

function clearOutputs() {
  for (const program of ['bmpcheck', 'swatchgrid', 'specplot']) delete $('status').dataset[program];
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  offer = null;
  $('report').hidden = true;
  $('repaired').hidden = true;
  $('repaired-source').textContent = '';
  $('repaired-changes').replaceChildren();
  const repairedLink = $('repaired-download');
  repairedLink.hidden = true;
  repairedLink.removeAttribute('href');
  repairedLink.removeAttribute('download');
  repairedLink.textContent = '';
  $('notice').hidden = true;
  $('notice').textContent = '';
  $('picture').hidden = true;
  $('picture-figure').hidden = true;
  const canvas = $('picture-canvas');
  canvas.width = canvas.height = 0;
  canvas.removeAttribute('aria-label');
  canvas.style.width = '';
  $('verdict').replaceChildren();
  for (const key of ['reason', 'swatchgrid', 'specplot']) delete $('verdict').dataset[key];
  for (const part of ['palette', 'spectrum']) {
    $(part).hidden = true;
    $(`${part}-figure`).hidden = true;
    $(`${part}-image`).removeAttribute('src');
    const link = $(`${part}-download`);
    link.hidden = true;
    link.removeAttribute('href');
    link.removeAttribute('download');
    link.textContent = '';
  }
  $('swatches').replaceChildren();
  $('colours').hidden = true;
  $('peaks').hidden = $('peaks-note').hidden = true;
  $('peaks').tBodies[0].replaceChildren();
}

// ---------------------------------------------------------------- BMP files

// The header fields of a BMP file the programs wrote (40-byte header).
function parseBmp(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offset = view.getUint32(10, true);
  const headerSize = view.getUint32(14, true);
  const width = view.getInt32(18, true);
  const height = view.getInt32(22, true);
  const bitCount = view.getUint16(28, true);
  const used = view.getUint32(46, true);
  const entries = bitCount <= 8 ? (used || 1 << bitCount) : 0;
  const table = [];
  for (let i = 0; i < entries; ++i) {
    const at = 14 + headerSize + 4 * i;
    table.push([bytes[at + 2], bytes[at + 1], bytes[at]]);  // red, green, blue
  }
  const stride = Math.floor((width * bitCount + 31) / 32) * 4;
  return {bytes, offset, width, height, bitCount, table, stride};
}

const hex = ([r, g, b]) => [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');

// ---------------------------------------------------------------- showing

function element(tag, text, attributes = {}) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, value);
  return e;
}

// Shows a run's results and returns the page's state after it: "done" when
// a program wrote its file, else "refused" for a file bmpcheck refuses and
// "error" for one it accepts.
function show({report: json, palette, spectrum, picture, repair}) {
  if (!json) throw new Error('bmpcheck gave no report');
  const report = JSON.parse(json);
  const runs = {swatchgrid: palette, specplot: spectrum};
  const written = palette.status === WRITTEN.swatchgrid || spectrum.status === WRITTEN.specplot;
  const verdict = $('verdict');
  verdict.dataset.reason = report.accepted ? 'accepted' : report.reason;
  verdict.dataset.swatchgrid = palette.status;
  verdict.dataset.specplot = spectrum.status;
  if (report.accepted && written) {
    showAccepted(verdict, report, runs);
  } else if (report.accepted) {
    showUndrawn(verdict, report, runs, repair);
  } else {
    showRefused(verdict, report, runs, repair);
  }
  $('report').hidden = false;
  // Where nothing was written the verdict says all; the picture still shows
  // when there is one (say, the output's name was too long).
  if (written) {
    showPicture(picture);
    showPalette(report, palette);
    showSpectrum(report, spectrum);
  } else if (report.accepted && picture.rgba) {
    showPicture(picture);
  }
  return written ? 'done' : report.accepted ? 'error' : 'refused';
}

// What bmpfix would change in a file that neither program draws, and the
// button that repairs it here; or why it cannot be repaired in this page.
// Says nothing when bmpfix refuses the file too: the verdict's reason is its
// reason. Memory runs out for a copy as it is too, so only for a refused
// header does that mean a repair. Returns whether a repair is offered.
function showRepair(verdict, repair, refused) {
  if (!repair || repair.status === 'refused' || repair.status === 'unchanged') return false;
  if (repair.status === 'out-of-memory') {
    if (!refused) return false;
    verdict.append(element('p', 'bmpfix can repair this file, but not in this page: ' +
                           'memory for the repaired file ran out.'));
    return false;
  }
  if (!repair.name) {
    verdict.append(element('p', 'bmpfix can repair this file, but its name is too long ' +
                           'to name the repaired file after it.'));
    return false;
  }
  offer = {source: $('file-name').textContent, name: repair.name, bytes: repair.bytes,
           changes: repair.changes};
  verdict.append(element('h3', 'Repair it here'));
  verdict.append(element('p', 'bmpfix rewrites it in the layout both programs read, ' +
                         'right in this page, with nothing to install:'));
  verdict.append(changeList(repair.changes));
  const button = element('button', 'Repair and run again', {type: 'button', id: 'repair'});
  button.addEventListener('click', startRepaired);
  const line = element('p');
  line.append(button, ` The programs then run on the repaired file, “${repair.name}”, ` +
              'which is offered for download.');
  verdict.append(line);
  return true;
}

function changeList(changes) {
  const list = element('ul', undefined, {class: 'changes'});
  for (const change of changes) list.append(element('li', change.text, {'data-code': change.code}));
  return list;
}

// A run on a repaired file: where it came from, what bmpfix changed, and the
// file for download.
function showRepaired(repaired) {
  const url = URL.createObjectURL(new Blob([repaired.bytes], {type: 'image/bmp'}));
  urls.push(url);
  $('repaired-source').textContent = repaired.source;
  $('repaired-changes').replaceChildren(...changeList(repaired.changes).children);
  const link = $('repaired-download');
  link.href = url;
  link.download = repaired.name;
  link.textContent =
    `Download “${repaired.name}” (${repaired.bytes.length.toLocaleString('en')} bytes)`;
  link.hidden = false;
  $('repaired').hidden = false;
}

// The conversions that give a file both programs draw, each a command line
// naming the chosen file and the output bmpfix would write: for a refused
// header, and for an accepted one that both programs still cannot draw, such
// as a top-down file. Beside a repair in the page they are only another way,
// folded away.
function showAdvice(verdict, report, secondary) {
  const advice = Array.isArray(report.advice) ? report.advice : [];
  if (!advice.length) return;
  const list = element('ul', undefined, {class: 'advice'});
  for (const item of advice) {
    const li = element('li');
    li.append(`${item.tool}: `, element('code', item.command));
    list.append(li);
  }
  if (secondary) {
    const more = element('details', undefined, {class: 'advice-more'});
    more.append(element('summary', 'Or convert it on your own computer, with a tool installed there'),
                list);
    verdict.append(more);
  } else {
    verdict.append(element('h3', 'To make a file both programs read'), list);
  }
}

function showRefused(verdict, report, runs, repair) {
  const head = element('p');
  head.append(element('strong', 'Refused'), ' (', element('code', report.reason), '): ',
              report.detail);
  verdict.append(head);
  verdict.append(element('p',
    `swatchgrid ends with status ${runs.swatchgrid.status} and specplot with status ` +
    `${runs.specplot.status}: neither writes a file.`));
  const offered = showRepair(verdict, repair, true);
  showAdvice(verdict, report, offered);
}

// Why a program ended with the status it did, in words.
function outcome(program, report, run) {
  const {status} = run;
  const predicted = report[program];
  if (status === WRITTEN[program]) {
    let text = `writes its ${OUTPUT[program]} (exit status ${status})`;
    if (program === 'swatchgrid' && report.palette === 'exact') {
      text += `: an exact palette of ${report.colours} colour${report.colours === 1 ? '' : 's'}, ` +
        `${report.chart_depth}-bit chart`;
    } else if (program === 'swatchgrid' && report.palette === 'computed') {
      text += ': more than 256 colours, a computed palette of 256, 8-bit chart';
    } else if (program === 'specplot' && report.canvas) {
      const kind = report.grey === true ? 'grey' : report.grey === false ? 'colour' : '';
      text += `: ${kind ? kind + ', ' : ''}canvas ${report.canvas.width} x ${report.canvas.height}`;
    }
    return text;
  }
  let text = `ends with status ${status}, writing nothing: ${run.reason}`;
  if (status === 3 && predicted !== 3) {
    text += ' in this page (at most 2 GiB); ' +
      `bmpcheck expects status ${predicted} where that much memory can be had`;
  }
  return text;
}

function showAccepted(verdict, report, runs) {
  const head = element('p');
  head.append(element('strong', 'Accepted'), `: ${report.detail}`);
  verdict.append(head);
  showOutcomes(verdict, report, runs);
}

// A header bmpcheck accepts, but neither program writes its file: the
// programs' own reasons, once when they agree.
function showUndrawn(verdict, report, runs, repair) {
  const {swatchgrid, specplot} = runs;
  const reasons = swatchgrid.reason === specplot.reason ? swatchgrid.reason
    : `swatchgrid: ${swatchgrid.reason}; specplot: ${specplot.reason}`;
  const head = element('p');
  head.append(element('strong', 'Readable, but'), ` neither program draws it: ${reasons}.`);
  verdict.append(head, element('p', `The header: ${report.detail}.`));
  showOutcomes(verdict, report, runs, showRepair(verdict, repair, false));
}

// The programs' outcomes, bmpcheck's notes and its advice (secondary when
// the page offers a repair).
function showOutcomes(verdict, report, runs, offered = false) {
  const list = element('dl', undefined, {class: 'outcomes'});
  for (const program of ['swatchgrid', 'specplot']) {
    list.append(element('dt', program), element('dd', outcome(program, report, runs[program])));
  }
  verdict.append(list);
  if (report.notes && report.notes.length) {
    const notes = element('ul', undefined, {class: 'notes'});
    for (const note of report.notes) notes.append(element('li', note));
    verdict.append(element('h3', 'Notes'), notes);
  }
  showAdvice(verdict, report, offered);
}

// Shows a written BMP as a picture at its own pixels, enlarged by a whole
// factor when small (bmp: its parsed header), and offers its bytes for download.
function showOutput(part, run, bmp, alt, caption) {
  const url = URL.createObjectURL(new Blob([run.bytes], {type: 'image/bmp'}));
  urls.push(url);
  const image = $(`${part}-image`);
  const side = Math.max(bmp.width, Math.abs(bmp.height));
  const scale = Math.max(1, Math.floor(256 / side));
  image.width = bmp.width * scale;
  image.height = Math.abs(bmp.height) * scale;
  image.alt = alt;
  image.src = url;
  $(`${part}-caption`).textContent = caption;
  $(`${part}-figure`).hidden = false;
  const link = $(`${part}-download`);
  link.href = url;
  link.download = run.name;
  link.textContent = `Download “${run.name}” (${run.bytes.length.toLocaleString('en')} bytes)`;
  link.hidden = false;
}

// Shows the picture itself on a canvas at its own pixels, enlarged like the
// outputs when small and never wider than its column; or says why it cannot.
function showPicture(picture) {
  $('picture').hidden = false;
  if (!picture.rgba) {
    $('picture-status').textContent = `Not shown: ${picture.reason}.`;
    return;
  }
  $('picture-status').textContent = '';
  const {width, height, rgba} = picture;
  const canvas = $('picture-canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').putImageData(
    new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height),
    0, 0);
  const scale = Math.max(1, Math.floor(256 / Math.max(width, height)));
  canvas.style.width = `${width * scale}px`;
  canvas.setAttribute('aria-label', `The picture in ${$('file-name').textContent}, ` +
                      `${width} x ${height}`);
  $('picture-caption').textContent = `${width} x ${height}, as swatchgrid reads it`;
  $('picture-figure').hidden = false;
}

// Shows an output's section; says why when its program wrote nothing, and
// then returns false.
function showSection(part, program, report, run) {
  $(part).hidden = false;
  const written = run.status === WRITTEN[program];
  $(`${part}-status`).textContent =
    written ? '' : `${program} ${outcome(program, report, run)}.`;
  return written;
}

function showPalette(report, run) {
  if (!showSection('palette', 'swatchgrid', report, run)) return;
  const chart = parseBmp(run.bytes);
  const colours = chart.table.slice(0, run.colours);  // the palette's entries
  const kind = report.palette === 'computed'
    ? `a computed palette of ${colours.length} colours`
    : `${colours.length} colour${colours.length === 1 ? '' : 's'}`;
  showOutput('palette', run, chart,
             `Palette chart of ${$('file-name').textContent}: ${chart.table.length} swatches ` +
             `for ${kind}`,
             `${chart.width} x ${chart.height}, ${chart.bitCount}-bit, ${kind}`);
  const list = $('swatches');
  for (const colour of colours) {
    const code = hex(colour);
    const li = element('li', undefined, {'data-hex': code});
    const chip = element('span', undefined, {class: 'chip', 'aria-hidden': 'true'});
    chip.style.backgroundColor = `#${code}`;
    li.append(chip, element('code', `#${code}`));
    list.append(li);
  }
  // A long list starts folded away.
  $('colours-summary').textContent = `Colours: ${kind}`;
  $('colours').open = colours.length <= 16;
  $('colours').hidden = false;
}

function showSpectrum(report, run) {
  if (!showSection('spectrum', 'specplot', report, run)) return;
  const spectrum = parseBmp(run.bytes);
  const kind = spectrum.bitCount === 8 ? 'grey' : 'colour';
  showOutput('spectrum', run, spectrum,
             `Fourier spectrum of ${$('file-name').textContent}, ${kind}, ` +
             `${spectrum.width} x ${spectrum.height}, brightest at the centre`,
             `${spectrum.width} x ${spectrum.height}, ${kind}`);
  const body = $('peaks').tBodies[0];
  run.peaks.forEach((peak, i) => {
    const row = element('tr', undefined,
                        {'data-dx': peak.dx, 'data-dy': peak.dy, 'data-value': peak.value});
    row.append(element('td', String(i + 1)), element('td', String(peak.dx)),
               element('td', String(peak.dy)), element('td', String(peak.value)));
    body.append(row);
  });
  $('peaks').hidden = $('peaks-note').hidden = body.rows.length === 0;
}

// ---------------------------------------------------------------- input

function setUp() {
  const input = $('file');
  input.addEventListener('change', () => {
    if (!input.files.length) return;
    // Emptied once read, so that choosing the same file again runs it again.
    startFile(input.files[0]).finally(() => { input.value = ''; });
  });
  $('sample').addEventListener('click', () => {
    input.value = '';
    start('sample.bmp', sampleBytes, 'the sample');
  });

  const drop = $('drop');
  // A file dropped beside the box must not replace the page.
  for (const type of ['dragover', 'drop']) window.addEventListener(type, (e) => e.preventDefault());
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const files = e.dataTransfer.files;
    if (!files.length) return;
    input.value = '';
    startFile(files[0]);
    if (files.length > 1) {
      $('notice').textContent = `The page works on one file at a time: of the ${files.length} ` +
        `files dropped, it runs the first, “${files[0].name}”.`;
      $('notice').hidden = false;
    }
  });

  startWorker();
}

setUp();
