// The QRB viewer's page: the files opened, the page list, the current page at a zoom and a
// view turn, the information panel, saving and printing. The worker (worker.js) keeps the
// files and decodes and draws; this thread only puts finished images on canvases.
//
// For tests: body.dataset.state is 'empty', 'busy', 'ready' (the current page fully shown
// at the current zoom) or 'failed' (the current file cannot be shown); body.dataset.current
// names the current file; body.dataset.opened counts the files the worker has read;
// #status holds the current message; body.dataset.print is 'ready'
// once the sheets to print are made. At 100 % and above the canvas #page holds the whole
// page one pixel for one; below, the page area-averaged to the size shown.

/* global Status */

const kThumbSize = 96 * Math.ceil(window.devicePixelRatio || 1);
const kZoomStep = 1.25;
const kMinScale = 1 / 64;
const kMaxScale = 32;

const element = (id) => document.getElementById(id);
const ui = {
  open: element('open'),
  list: element('page-list'),
  view: element('view'),
  canvas: element('page'),
  failure: element('failure'),
  info: element('info'),
  status: element('status'),
  zoomLevel: element('zoom-level'),
  prev: element('prev'),
  next: element('next'),
  save: element('save'),
  print: element('print'),
  printDialog: element('print-dialog'),
  printDpi: element('print-dpi'),
  sheets: element('print-sheets'),
};

// What the page shows. A file: { id, name, size, bytes (until the worker has them), info,
// outcome, decodeMs, item, thumb, view: { turn, mirror } }.
const viewer = {
  files: [],
  current: -1,
  zoom: { mode: 'fit-page', scale: 1 },  // scale: page pixels to device pixels
  shown: null,   // { id, width, height (the page after its turn), scale (canvas pixels per page pixel) }
  wanted: null,  // the key of the view last asked for
  opened: 0,     // files the worker has read
  nextId: 1,
};

// ---- the worker: one job at a time, the current page before the others

const jobs = { worker: null, running: null, queue: [], waiting: new Map() };

function workerSource() {
  const script = element('worker-source');
  if (!script) {
    throw new Error('the page was not built with its worker (open the built index.html)');
  }
  return URL.createObjectURL(new Blob([script.textContent], { type: 'text/javascript' }));
}

function startWorker() {
  jobs.worker = new Worker(workerSource());
  // The module is made ready before the first file comes.
  jobs.worker.postMessage({ id: 0, job: 'ready' });
  jobs.worker.onmessage = (event) => {
    if (event.data.job !== 'ready') {
      finishJob(event.data);
    }
  };
  jobs.worker.onerror = (event) => {
    event.preventDefault();
    // The worker is gone with the files it kept: fail the job it had; the next job starts
    // another worker, which has none of the files sent before.
    const running = jobs.running;
    jobs.worker.terminate();
    jobs.worker = null;
    for (const file of viewer.files.filter((each) => each.sent)) {
      file.outcome = { status: 'failed', text: 'the decoder stopped; open the file again' };
    }
    if (running) {
      finishJob({ id: running.id, job: running.job, failure: event.message || 'the decoder stopped' });
    }
  };
}

// Queues a job; `first` puts it before the others. Resolves with the worker's reply.
function request(file, job, fields = {}, first = false) {
  return new Promise((resolve) => {
    const entry = { id: file.id, job, fields, resolve };
    if (first) {
      jobs.queue.unshift(entry);
    } else {
      jobs.queue.push(entry);
    }
    runNextJob();
  });
}

function runNextJob() {
  if (jobs.running || jobs.queue.length === 0) {
    return;
  }
  const entry = jobs.queue.shift();
  const file = fileById(entry.id);
  // Only a file the worker has read can be viewed (the page asks for nothing else).
  if (!file || (entry.job !== 'open' && !file.sent)) {
    entry.resolve(file ? { failure: 'the file was not read' } : null);
    runNextJob();
    return;
  }
  if (!jobs.worker) {
    startWorker();
  }
  jobs.running = entry;
  const message = { id: entry.id, job: entry.job, ...entry.fields };
  const transfer = [];
  if (entry.job === 'open') {
    message.bytes = file.bytes;
    message.thumbSize = kThumbSize;
    message.keep = file === currentFile();  // its view comes next: decode it once for both
    transfer.push(file.bytes);
    file.bytes = null;  // the worker keeps it now
    file.sent = true;
  }
  jobs.worker.postMessage(message, transfer);
}

function finishJob(reply) {
  const running = jobs.running;
  jobs.running = null;
  running?.resolve(reply);
  runNextJob();
}

// ---- files and the page list

function fileById(id) {
  return viewer.files.find((file) => file.id === id);
}

function currentFile() {
  return viewer.files[viewer.current] ?? null;
}

async function openFiles(fileList) {
  const picked = Array.from(fileList);
  const first = viewer.files.length;
  for (const [index, source] of picked.entries()) {
    let bytes;
    try {
      bytes = await source.arrayBuffer();
    } catch (error) {
      bytes = new ArrayBuffer(0);  // unreadable: shown as too short to be QRB
    }
    const file = {
      id: viewer.nextId++, name: source.name, size: bytes.byteLength, bytes, sent: false, opened: false,
      info: null, outcome: null, decodeMs: null, view: { turn: 0, mirror: false },
    };
    viewer.files.push(file);
    addListItem(file);
    request(file, 'open').then((reply) => opened(file, reply));
    if (index === 0) {
      selectPage(first);
    } else {
      updateButtons();
    }
  }
}

function opened(file, reply) {
  viewer.opened += 1;
  document.body.dataset.opened = String(viewer.opened);
  file.opened = true;
  if (!reply) {
    return;
  }
  if (reply.failure !== undefined) {
    file.outcome = { status: 'failed', text: `the decoder failed: ${reply.failure}` };
  } else {
    file.info = reply.info;
    file.outcome = file.outcome ?? reply.outcome;
  }
  if (reply.thumb) {
    setThumbnail(file, reply.thumb);
    if (file.outcome && isDamaged(file.outcome.status)) {
      markDamaged(file);
    }
  } else {
    markThumbnail(file);
  }
  markListItem(file);
  if (file === currentFile()) {
    showInfo(file);
    requestView(file, true);  // its size is known now
  }
}

function addListItem(file) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  const thumb = document.createElement('canvas');
  thumb.className = 'thumb';
  thumb.width = 1;
  thumb.height = 1;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = file.name;
  button.append(thumb, name);
  button.addEventListener('click', () => selectPage(viewer.files.indexOf(file)));
  item.append(button);
  ui.list.append(item);
  file.item = item;
  file.thumb = thumb;
}

function setThumbnail(file, image) {
  file.thumb.width = image.width;
  file.thumb.height = image.height;
  file.thumb.getContext('2d').putImageData(image, 0, 0);
}

// A file that cannot be shown gets a crossed-out thumbnail, not a blank page.
function markThumbnail(file) {
  const size = kThumbSize;
  file.thumb.width = size;
  file.thumb.height = size;
  const context = file.thumb.getContext('2d');
  context.fillStyle = '#f4e4e6';
  context.fillRect(0, 0, size, size);
  context.strokeStyle = '#b00020';
  context.lineWidth = Math.max(2, size / 24);
  context.beginPath();
  context.moveTo(size * 0.25, size * 0.25);
  context.lineTo(size * 0.75, size * 0.75);
  context.moveTo(size * 0.75, size * 0.25);
  context.lineTo(size * 0.25, size * 0.75);
  context.stroke();
  file.thumb.dataset.marked = 'true';
}

// A damaged page's thumbnail shows its recovered rows inside a red frame.
function markDamaged(file) {
  const { width, height } = file.thumb;
  const context = file.thumb.getContext('2d');
  const line = Math.max(2, Math.round(Math.min(width, height) / 24));
  context.strokeStyle = '#b00020';
  context.lineWidth = line;
  context.strokeRect(line / 2, line / 2, width - line, height - line);
  file.thumb.dataset.damaged = 'true';
}

function markListItem(file) {
  file.item.classList.toggle('failed', Boolean(file.outcome) && !isShowable(file.outcome.status));
  file.item.title = file.outcome ? message(file) : file.name;
}

function isDamaged(status) {
  return status === Status.TRUNCATED || status === Status.INVALID_DATA;
}

function isShowable(status) {
  return status === Status.OK || isDamaged(status);
}

// The QRB pages among the files: a file known to be no page is not one of them.
function pages() {
  return viewer.files.filter((file) => file.info || !file.outcome);
}

// ---- the current page

function selectPage(index) {
  if (index < 0 || index >= viewer.files.length) {
    return;
  }
  viewer.current = index;
  const file = currentFile();
  for (const [i, each] of viewer.files.entries()) {
    each.item.firstChild.setAttribute('aria-current', String(i === index));
  }
  file.item.scrollIntoView({ block: 'nearest' });
  document.body.dataset.current = file.name;
  viewer.shown = null;
  setState('busy', `${file.name}: decoding…`);
  showInfo(file);
  updateButtons();
  if (file.opened) {
    requestView(file, true);
  } else {
    // The view's size needs the header: read the file before the others.
    const open = jobs.queue.findIndex((queued) => queued.id === file.id && queued.job === 'open');
    if (open > 0) {
      jobs.queue.unshift(...jobs.queue.splice(open, 1));
    }
  }
}

// The page's size after its view turn, or null when it is not known yet.
function turnedSize(file) {
  if (!file.info) {
    return null;
  }
  const { width, height } = file.info;
  return file.view.turn % 2 === 0 ? { width, height } : { width: height, height: width };
}

// Asks the worker for the current page as it should be on the canvas now: the whole page at
// 100 % and above, the area-averaged page at the size shown below.
function requestView(file, scrollHome = false) {
  const size = turnedSize(file);
  const fields = { turn: file.view.turn, mirror: file.view.mirror };
  if (size) {
    const scale = effectiveScale(size);
    if (scale < 1) {
      fields.width = Math.max(1, Math.round(size.width * scale));
      fields.height = Math.max(1, Math.round(size.height * scale));
    }
  }
  const key = JSON.stringify({ id: file.id, ...fields });
  if (key === viewer.wanted) {
    return;
  }
  viewer.wanted = key;
  // Views asked for earlier are no longer wanted.
  jobs.queue = jobs.queue.filter((queued) => {
    if (queued.job === 'view') {
      queued.resolve(null);
      return false;
    }
    return true;
  });
  request(file, 'view', fields, true).then((reply) => {
    if (reply && viewer.wanted === key) {
      viewer.wanted = null;
      showPage(file, reply, scrollHome);
    }
  });
}

function showPage(file, reply, scrollHome) {
  if (reply.failure !== undefined) {
    file.outcome = { status: 'failed', text: `the decoder failed: ${reply.failure}` };
  } else {
    file.outcome = reply.outcome;
    file.decodeMs = reply.decodeMs ?? file.decodeMs;
  }
  markListItem(file);
  showInfo(file);
  if (file !== currentFile()) {
    return;
  }
  if (!reply.image) {
    viewer.shown = null;
    ui.canvas.width = 0;
    ui.canvas.height = 0;
    applyZoom();
    ui.failure.textContent = message(file);
    setState('failed', message(file));
    updateButtons();
    return;
  }
  const size = turnedSize(file);
  ui.canvas.width = reply.image.width;
  ui.canvas.height = reply.image.height;
  ui.canvas.getContext('2d').putImageData(reply.image, 0, 0);
  viewer.shown = { id: file.id, width: size.width, height: size.height, scale: reply.image.width / size.width };
  setState('ready', message(file));
  applyZoom();  // asks for another image if the room changed meanwhile
  if (scrollHome) {
    ui.view.scrollTo(0, 0);
  }
  updateButtons();
}

function viewText(view) {
  const parts = [];
  if (view.turn !== 0) {
    parts.push(`turned ${view.turn * 90}°`);
  }
  if (view.mirror) {
    parts.push('mirrored');
  }
  return parts.length ? ` (view ${parts.join(', ')})` : '';
}

function message(file) {
  const outcome = file.outcome;
  if (!outcome) {
    return `${file.name}: decoding…`;
  }
  if (outcome.status === 'failed') {
    return `${file.name}: ${outcome.text}`;
  }
  if (!file.info) {
    // The library's words for a short file ("3 bytes, shorter than a QRB header").
    const why = outcome.status === Status.HEADER_INCOMPLETE ? ` (${outcome.text})` : '';
    return `${file.name}: not a QRB file${why}`;
  }
  const { width, height } = file.info;
  const view = viewText(file.view);
  switch (outcome.status) {
    case Status.OK: {
      // A suspect page (the library's rule), in its words.
      const suspect = outcome.suspect ? `, ${outcome.text}` : '';
      return `${file.name}: ${width} × ${height}, page ${pages().indexOf(file) + 1} of ${pages().length}${suspect}${view}`;
    }
    case Status.TRUNCATED:
    case Status.INVALID_DATA:
      // The library's words for the damage, with the rows recovered.
      return `${file.name}: ${outcome.text}${view}`;
    default:
      return `${file.name}: cannot be shown: ${outcome.text}`;
  }
}

function setState(state, text) {
  document.body.dataset.state = state;
  ui.status.textContent = text;
  const file = currentFile();
  ui.status.classList.toggle('problem', Boolean(file?.outcome) && file.outcome.status !== Status.OK);
}

function showInfo(file) {
  const rows = [['File', file.name]];
  const info = file.info;
  if (info) {
    const runs = info.narrowRuns ? 'narrow runs (up to 4,095)' : 'wide runs (up to 32,767)';
    rows.push(
      ['Size', `${info.width} × ${info.height} pixels`],
      ['Orientation', `${info.orientation}: ${info.orientationText}`],
      ['Polarity', info.oneIsBlack ? '1 is black' : '0 is black'],
      ['ModeWord', `${info.modeWord}${info.synthesisFlags ? ', synthesis flags' : ''}; ${runs}`],
      ['Coded size', `${info.codedBytes.toLocaleString('en')} bytes (file ${info.fileBytes.toLocaleString('en')})`],
      ['Bits per pixel', info.bitsPerPixel.toFixed(4)],
    );
  } else {
    rows.push(['Size', `${file.size.toLocaleString('en')} bytes`]);
  }
  if (file.outcome) {
    rows.push(['Outcome', file.outcome.text]);
  }
  if (file.decodeMs !== null && file.decodeMs !== undefined) {
    rows.push(['Decode time', `${file.decodeMs.toFixed(1)} ms (WebAssembly)`]);
  }
  ui.info.replaceChildren(
    ...rows.flatMap(([term, value]) => {
      const dt = document.createElement('dt');
      dt.textContent = term;
      const dd = document.createElement('dd');
      dd.textContent = value;
      return [dt, dd];
    }),
  );
}

function updateButtons() {
  const shown = viewer.shown !== null;
  ui.prev.disabled = viewer.current <= 0;
  ui.next.disabled = viewer.current < 0 || viewer.current >= viewer.files.length - 1;
  ui.save.disabled = !shown;
  ui.print.disabled = viewer.files.length === 0;
  for (const id of ['fit-width', 'fit-page', 'actual-size', 'zoom-in', 'zoom-out', 'zoom-level', 'turn-left',
    'turn-right', 'mirror', 'flip']) {
    element(id).disabled = !shown;
  }
}

// ---- view turns

function turnView(quarters, mirror) {
  const file = currentFile();
  if (!file || !viewer.shown) {
    return;
  }
  // A mirror after the turn: turning a mirrored page left is turning it right before.
  const turn = file.view.mirror ? -quarters : quarters;
  file.view = { turn: (((file.view.turn + turn) % 4) + 4) % 4, mirror: file.view.mirror !== mirror };
  setState('busy', message(file));
  requestView(file);
}

// ---- zoom and pan

function effectiveScale(size = viewer.shown) {
  if (!size) {
    return 1;
  }
  const ratio = window.devicePixelRatio || 1;
  const margin = 24;  // the canvas's margins and a scroll bar
  const room = {
    width: Math.max(1, ui.view.clientWidth - margin) * ratio,
    height: Math.max(1, ui.view.clientHeight - margin) * ratio,
  };
  let scale = viewer.zoom.scale;
  if (viewer.zoom.mode === 'fit-width') {
    scale = room.width / size.width;
  } else if (viewer.zoom.mode === 'fit-page') {
    scale = Math.min(room.width / size.width, room.height / size.height);
  }
  return Math.min(kMaxScale, Math.max(kMinScale, scale));
}

// Sizes the canvas on screen for the zoom now; a canvas drawn for another zoom is stretched
// until its new image comes.
function applyZoom() {
  const shown = viewer.shown;
  if (!shown) {
    ui.zoomLevel.value = '';
    return;
  }
  const scale = effectiveScale();
  const ratio = window.devicePixelRatio || 1;
  ui.canvas.style.width = `${(shown.width * scale) / ratio}px`;
  ui.canvas.style.height = `${(shown.height * scale) / ratio}px`;
  ui.canvas.classList.toggle('pixelated', scale >= 1);
  ui.zoomLevel.value = `${Math.round(scale * 100)} %`;
  const drawnFor = shown.scale;
  const wantsRedraw = scale >= 1 ? drawnFor !== 1 : Math.round(shown.width * scale) !== ui.canvas.width;
  if (wantsRedraw) {
    const file = currentFile();
    setState('busy', message(file));
    requestView(file);
  }
}

function setZoom(mode, scale = 1) {
  if (!viewer.shown) {
    return;
  }
  // Keep the point at the middle of the view where it is.
  const view = ui.view;
  const centre = {
    x: (view.scrollLeft + view.clientWidth / 2) / Math.max(1, view.scrollWidth),
    y: (view.scrollTop + view.clientHeight / 2) / Math.max(1, view.scrollHeight),
  };
  viewer.zoom = { mode, scale: Math.min(kMaxScale, Math.max(kMinScale, scale)) };
  applyZoom();
  view.scrollLeft = centre.x * view.scrollWidth - view.clientWidth / 2;
  view.scrollTop = centre.y * view.scrollHeight - view.clientHeight / 2;
}

const zoomBy = (factor) => setZoom('scale', effectiveScale() * factor);

function zoomTyped() {
  const percent = Number.parseFloat(ui.zoomLevel.value);
  if (Number.isFinite(percent) && percent > 0) {
    setZoom('scale', percent / 100);
  } else {
    applyZoom();
  }
}

function enablePanning() {
  let drag = null;
  ui.view.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !viewer.shown) {
      return;
    }
    drag = { x: event.clientX, y: event.clientY, left: ui.view.scrollLeft, top: ui.view.scrollTop };
    ui.view.setPointerCapture(event.pointerId);
    ui.view.classList.add('dragging');
  });
  ui.view.addEventListener('pointermove', (event) => {
    if (drag) {
      ui.view.scrollLeft = drag.left - (event.clientX - drag.x);
      ui.view.scrollTop = drag.top - (event.clientY - drag.y);
    }
  });
  const stop = () => {
    drag = null;
    ui.view.classList.remove('dragging');
  };
  ui.view.addEventListener('pointerup', stop);
  ui.view.addEventListener('pointercancel', stop);
}

// ---- saving and printing: the whole page at its own size, as the view turns it

function pngOf(file) {
  return request(file, 'png', { ...file.view }).then((reply) => reply?.png ?? null);
}

async function savePng() {
  const file = currentFile();
  if (!file || !viewer.shown) {
    return;
  }
  const png = await pngOf(file);
  if (!png) {
    ui.status.textContent = `${file.name}: could not make the PNG`;
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(png);
  link.download = `${file.name.replace(/\.qrb$/i, '')}.png`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// One sheet per page, each the page's size at `dpi`; the browser's print does the rest.
async function makeSheets(which, dpi) {
  document.body.dataset.print = 'making';
  for (const image of ui.sheets.querySelectorAll('img')) {
    URL.revokeObjectURL(image.src);
  }
  ui.sheets.replaceChildren();
  const pages = which === 'all' ? viewer.files : [currentFile()].filter(Boolean);
  const rules = [];
  for (const file of pages) {
    const size = turnedSize(file);
    if (!size || !file.outcome || !isShowable(file.outcome.status)) {
      continue;
    }
    const png = await pngOf(file);
    if (!png) {
      continue;
    }
    const name = `sheet-${file.id}`;
    const [width, height] = [size.width / dpi, size.height / dpi];
    rules.push(`@page ${name} { size: ${width}in ${height}in; margin: 0; }`);
    const image = document.createElement('img');
    image.src = URL.createObjectURL(png);
    image.alt = file.name;
    image.style.width = `${width}in`;
    image.style.height = `${height}in`;
    image.style.page = name;
    ui.sheets.append(image);
  }
  // The sheets' sizes, added through the style sheet object model (the page's policy
  // allows no style elements but its own).
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(rules.join('\n'));
  document.adoptedStyleSheets = [sheet];
  await Promise.all([...ui.sheets.querySelectorAll('img')].map((image) => image.decode().catch(() => {})));
  document.body.dataset.print = 'ready';
}

async function printPages(event) {
  event.preventDefault();
  const which = new FormData(event.target).get('which');
  const dpi = Math.max(1, Number(ui.printDpi.value) || 300);
  ui.printDialog.close();
  await makeSheets(which, dpi);
  window.print();
}

// ---- wiring

function onKey(event) {
  if (event.ctrlKey || event.metaKey || event.altKey || event.target === ui.zoomLevel || ui.printDialog.open) {
    return;
  }
  const actions = {
    ArrowLeft: () => selectPage(viewer.current - 1),
    ArrowUp: () => selectPage(viewer.current - 1),
    PageUp: () => selectPage(viewer.current - 1),
    ArrowRight: () => selectPage(viewer.current + 1),
    ArrowDown: () => selectPage(viewer.current + 1),
    PageDown: () => selectPage(viewer.current + 1),
    '+': () => zoomBy(kZoomStep),
    '=': () => zoomBy(kZoomStep),
    '-': () => zoomBy(1 / kZoomStep),
    0: () => setZoom('fit-page'),
    1: () => setZoom('scale', 1),
    r: () => turnView(1, false),
    l: () => turnView(-1, false),
    h: () => turnView(0, true),
    v: () => turnView(2, true),
  };
  const action = actions[event.key];
  if (action) {
    event.preventDefault();
    action();
  }
}

function enableDropping() {
  const target = document.body;
  target.addEventListener('dragover', (event) => {
    event.preventDefault();
    ui.view.classList.add('dropping');
  });
  target.addEventListener('dragleave', () => ui.view.classList.remove('dropping'));
  target.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.view.classList.remove('dropping');
    openFiles(event.dataTransfer.files);
  });
}

ui.open.addEventListener('change', () => {
  openFiles(ui.open.files).finally(() => {
    ui.open.value = '';
  });
});
ui.prev.addEventListener('click', () => selectPage(viewer.current - 1));
ui.next.addEventListener('click', () => selectPage(viewer.current + 1));
element('fit-width').addEventListener('click', () => setZoom('fit-width'));
element('fit-page').addEventListener('click', () => setZoom('fit-page'));
element('actual-size').addEventListener('click', () => setZoom('scale', 1));
element('zoom-in').addEventListener('click', () => zoomBy(kZoomStep));
element('zoom-out').addEventListener('click', () => zoomBy(1 / kZoomStep));
element('turn-left').addEventListener('click', () => turnView(-1, false));
element('turn-right').addEventListener('click', () => turnView(1, false));
element('mirror').addEventListener('click', () => turnView(0, true));
element('flip').addEventListener('click', () => turnView(2, true));
ui.zoomLevel.addEventListener('change', zoomTyped);
ui.save.addEventListener('click', savePng);
ui.print.addEventListener('click', () => ui.printDialog.showModal());
element('print-cancel').addEventListener('click', () => ui.printDialog.close());
element('print-form').addEventListener('submit', printPages);
document.addEventListener('keydown', onKey);
window.addEventListener('resize', applyZoom);
enablePanning();
enableDropping();
updateButtons();
startWorker();
