// The page's script: starts the page (page.js) once it is loaded.
import { start } from './page.js';

start();
