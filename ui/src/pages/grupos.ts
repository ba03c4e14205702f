import { showTitle } from "./placeholder";

showTitle();
